/*
 * Shows a value as a 270 degree dial and changes it by vertical dragging. Pointer events go to
 * KnobModel, which does the arithmetic and reports a value only when it changed; AppKnob then
 * refreshes the dial and text and calls onChanged. KnobPainter is a comparable snapshot of the
 * fraction and colours, so the dial is repainted only when its picture differs.
 */
#include "widgets/knob.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/app_material.h"
#include "widgets/outside_listener.h"

namespace glowmere {

namespace {

constexpr double kStartDegrees = 135;
constexpr double kSweepDegrees = 270;
constexpr int kTextPixelSize = 10;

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
  // Refers to the knob's own painter_, which refresh() overwrites in place; the dial needs only an
  // update() to show the new state.
  const KnobPainter& painter_;
};

QLabel* smallText() {
  auto* label = new QLabel;
  QFont font = AppMaterial::themeData().text(TextRole::bodySmall);
  font.setPixelSize(kTextPixelSize);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

KnobModel::KnobModel(double value, double min, double max, double coarseStep, double fineStep)
    : value_(value), min_(min), max_(max), coarseStep_(coarseStep), fineStep_(fineStep) {}

double KnobModel::normalized() const {
  const double range = max_ - min_;
  // An empty range has no position to show; the dial stays empty instead of dividing by zero.
  if (range <= 0) return 0;
  return (value_ - min_) / range;
}

// Makes the current pointer height and value the start from which later moves are measured.
void KnobModel::anchor(double y) {
  originY_ = y;
  originValue_ = value_;
}

void KnobModel::pointerDown(double y) {
  anchor(y);
}

std::optional<double> KnobModel::pointerMove(double y, bool shift) {
  // Switching between coarse and fine starts a new measurement here. Otherwise the distance
  // already dragged would be rescaled and the value would jump.
  if (shift != fine_) {
    anchor(y);
    fine_ = shift;
  }
  const double range = max_ - min_;
  // The coarse step is a fraction of the range, the fine step is in value units. For 0 to 100, a
  // coarse step of 0.5 moves 50 units per kDragDistance and a fine step of 1 moves 1.
  const double unitsPerDrag = fine_ ? fineStep_ : range * coarseStep_;
  // An empty range (or a zero step) gives a drag nothing to move.
  if (unitsPerDrag <= 0) return std::nullopt;
  // Screen y grows downwards, so dragging up raises the value. The origin stays put at a limit, so
  // a pointer that went too far must come back by that much before the value moves again.
  const double moved = originValue_ - (y - originY_) * unitsPerDrag / kDragDistance;
  // std::clamp needs its upper bound not to be below the lower one; the inner max ensures that
  // even for a reversed range, which then yields min_.
  const double next = std::clamp(moved, min_, std::max(min_, max_));
  if (next == value_) return std::nullopt;
  value_ = next;
  return value_;
}

void KnobModel::setRange(double value, double min, double max) {
  // The value is taken only together with a changed range. With the same limits the model keeps
  // its own, so new parameters do not undo what the user has dragged.
  if (min == min_ && max == max_) return;
  value_ = value;
  min_ = min;
  max_ = max;
}

void KnobModel::setSteps(double coarseStep, double fineStep) {
  coarseStep_ = coarseStep;
  fineStep_ = fineStep;
}

KnobPainter KnobPainter::themed(double normalized) {
  const QPalette palette = AppMaterial::themeData().palette;
  const QColor primary = palette.color(QPalette::Highlight);
  return {normalized, palette.color(QPalette::Base), primary,
          QColor::fromHslF(primary.hslHueF(), primary.hslSaturationF(), 0.5)};
}

void KnobPainter::paint(QPainter& painter, const QRectF& box) const {
  // Half the stroke lies outside the path, so this inset keeps the arc within the box.
  const double inset = kStrokeWidth / 2;
  const QRectF arcBox = box.adjusted(inset, inset, -inset, -inset);
  painter.setRenderHint(QPainter::Antialiasing);
  // Qt counts angles counter-clockwise from 3 o'clock: the lower-left start is at -135 degrees.
  const auto arc = [&](double sweep) {
    QPainterPath path;
    path.arcMoveTo(arcBox, -kStartDegrees);
    path.arcTo(arcBox, -kStartDegrees, -sweep);
    return path;
  };
  QPen track(trackColor, kStrokeWidth, Qt::SolidLine, Qt::FlatCap);
  painter.strokePath(arc(kSweepDegrees), track);
  if (normalized <= 0) return;
  // The gradient runs across the box from left to right, not along the arc, so a low value shows
  // mainly the start colour.
  QLinearGradient gradient(arcBox.left(), 0, arcBox.right(), 0);
  gradient.setColorAt(0, gradientStart);
  gradient.setColorAt(1, gradientEnd);
  // At 0.5 the sweep is 135 degrees clockwise from the lower left, which ends at the top.
  painter.strokePath(arc(normalized * kSweepDegrees),
                     QPen(QBrush(gradient), kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
}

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
  if (params_.caption) {
    caption_ = smallText();
    caption_->setText(*params_.caption);
    column->addWidget(caption_, 0, Qt::AlignHCenter);
  }
  column->addWidget(dial_, 0, Qt::AlignHCenter);
  column->addWidget(valueText_, 0, Qt::AlignHCenter);

  auto* listener = new OutsideListener(
      {.onPointerDown = [this](const OutsidePointerEvent& e) { model_.pointerDown(e.globalPosition.y()); },
       .onPointerMove =
           [this](const OutsidePointerEvent& e) {
             const auto next =
                 model_.pointerMove(e.globalPosition.y(), e.modifiers.testFlag(Qt::ShiftModifier));
             if (!next) return;
             // Runs before the callback, so the knob already shows the new value when onChanged is
             // called.
             refresh();
             if (params_.onChanged) params_.onChanged(*next);
           },
       .onPointerUp = [](const OutsidePointerEvent&) {},
       .onPointerCancel = [](const OutsidePointerEvent&) {}},
      content);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(listener, 0, Qt::AlignCenter);
  refresh();
}

void AppKnob::setParams(Params params) {
  params_ = std::move(params);
  model_.setSteps(params_.coarseStep, params_.fineStep);
  model_.setRange(params_.value, params_.min, params_.max);
  if (caption_ && params_.caption) caption_->setText(*params_.caption);
  refresh();
}

void AppKnob::refresh() {
  const KnobPainter next = KnobPainter::themed(model_.normalized());
  if (!(next == painter_)) {
    painter_ = next;
    dial_->update();
  }
  // Set every time, since a new formatValue can change the text while the dial stays the same.
  valueText_->setText(params_.formatValue ? params_.formatValue(model_.value())
                                          : QString::number(model_.value()));
}

}  // namespace glowmere
