/*
 * Fills the whole widget with the history's signal-graph shader and repaints on each change the
 * history announces. The shader is fetched anew in every paint, so it carries the widget's current
 * size.
 */
#include "editors/signal_graph.h"

#include <stdexcept>

namespace glowmere {

namespace {

SignalHistoryState& graphHistory(const QWidget* parent) {
  SignalHistoryState* history = SignalHistory::of(parent);
  if (!history) throw std::logic_error("No SignalHistory found above this widget.");
  return *history;
}

}  // namespace

SignalGraph::SignalGraph(CornerRadii radii, QWidget* parent)
    : ShaderView(parent), history_(&graphHistory(parent)), radii_(radii) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(&history_->notifier(), &RepaintNotifier::changed, this, qOverload<>(&QWidget::update));
}

void SignalGraph::paintShaders() {
  clear(Qt::transparent);
  // The QPointer goes null when the history is destroyed first; the frame then stays cleared.
  if (!history_) return;
  if (const auto shader = history_->getSignalGraphShader(QSizeF(size()))) {
    fill(*shader, QRectF(QPointF(0, 0), QSizeF(size())), radii_);
  }
}

}  // namespace glowmere
