/*
 * Stacks caption, dial and value text inside a listener that feeds vertical pointer positions to
 * the model. When a move yields a new value, refresh() brings the widgets in line with the model
 * and then onChanged is told. setParams() takes the same refresh() path but never calls onChanged.
 */
#include "kit/widgets/app_knob.h"
#include "kit/widgets/knob_painter.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/outside_listener.h"

namespace glowmere {

namespace {

constexpr int kTextPixelSize = 10;

// Holds a reference to the knob's own painter, not a copy: refresh() assigns the new state in
// place and only has to ask for a repaint.
class Dial : public QWidget {
 public:
  explicit Dial(const KnobPainter& painter) : painter_(painter) {
    setFixedSize(AppKnob::kDialSize, AppKnob::kDialSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter_.paint(painter, QRectF(rect()));
  }

 private:
  const KnobPainter& painter_;
};

QLabel* smallText() {
  QLabel* label = plainLabel();
  QFont font = AppMaterial::themeData().text(TextRole::bodySmall);
  font.setPixelSize(kTextPixelSize);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

AppKnob::AppKnob(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      model_(params_.value, params_.min, params_.max, params_.coarseStep, params_.fineStep),
      painter_(KnobPainter::themed(model_.normalized())),
      dial_(new Dial(painter_)),
      valueText_(smallText()) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  caption_ = smallText();
  column->addWidget(caption_, 0, Qt::AlignHCenter);
  column->addWidget(dial_, 0, Qt::AlignHCenter);
  column->addWidget(valueText_, 0, Qt::AlignHCenter);

  // Release and cancel do nothing, because each change was already applied and reported during the
  // move; a cancelled drag keeps its last value.
  auto* listener = new OutsideListener(
      {.onPointerDown = [this](const OutsidePointerEvent& e) { model_.pointerDown(e.globalPosition.y()); },
       .onPointerMove =
           [this](const OutsidePointerEvent& e) {
             const auto next =
                 model_.pointerMove(e.globalPosition.y(), e.modifiers.testFlag(Qt::ShiftModifier));
             // No result means the move led to no new value, so nothing is redrawn or reported.
             if (!next) return;
             refresh();
             if (params_.onChanged) params_.onChanged(*next);
           },
       .onPointerUp = [](const OutsidePointerEvent&) {},
       .onPointerCancel = [](const OutsidePointerEvent&) {}},
      content);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(listener, 0, Qt::AlignCenter);
  // Comes after the labels have joined the layout: showing a caption that had no parent would open
  // it as a window.
  refresh();
}

void AppKnob::setParams(Params params) {
  params_ = std::move(params);
  model_.setSteps(params_.coarseStep, params_.fineStep);
  model_.setRange(params_.value, params_.min, params_.max);
  refresh();
}

void AppKnob::refresh() {
  // A knob made without a caption takes one when its parent gives it one later, and loses it again.
  caption_->setVisible(params_.caption.has_value());
  caption_->setText(params_.caption.value_or(QString()));
  const KnobPainter next = KnobPainter::themed(model_.normalized());
  if (!(next == painter_)) {
    painter_ = next;
    dial_->update();
  }
  // Without a formatter QString::number() gives at most six significant digits: 0.1 + 0.2 reads
  // 0.3, and 1234567 reads 1.23457e+06.
  valueText_->setText(params_.formatValue ? params_.formatValue(model_.value())
                                          : QString::number(model_.value()));
}

}  // namespace glowmere
