/*
 * Paints what lies behind a plot in layers: a plain fill once the history is ready, then the
 * shader the history supplies for the bound option.
 */
#include "editors/filter_background.h"

namespace glowmere {

FilterBackground::FilterBackground(SignalHistoryState* history, engine::Binding binding, QWidget* parent,
                                   PlotPadding padding, QColor background)
    : ShaderView(parent), history_(history), binding_(binding), padding_(padding), background_(background) {
  if (history_) {
    connect(&history_->notifier(), &RepaintNotifier::changed, this, qOverload<>(&QWidget::update));
    connect(history_, &SignalHistoryState::becameReady, this, qOverload<>(&QWidget::update));
  }
}

void FilterBackground::setBinding(const engine::Binding& binding) {
  if (binding == binding_) return;
  binding_ = binding;
  update();
}

void FilterBackground::paintShaders() {
  // The guarded pointer turns null when the history is destroyed, which leaves the view
  // transparent.
  if (!history_ || !history_->ready()) {
    clear(Qt::transparent);
    return;
  }
  clear(background_);
  const std::optional<engine::EqBindingOption> option = binding_.option();
  if (!option) return;
  // A view 300 wide with padding 40 left and 10 right gets a plot 250 wide, starting at x = 40.
  const QSizeF plot(width() - padding_.left - padding_.right, height() - padding_.top - padding_.bottom);
  if (const auto shader = history_->getEqGraphShader(binding_, *option, plot)) {
    fill(*shader, QRectF(QPointF(padding_.left, padding_.top), plot));
  }
}

}  // namespace glowmere
