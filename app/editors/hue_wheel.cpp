/*
 * Converts between points of the widget and hue with saturation, in both directions, and paints
 * the wheel with a ring at the current colour. A left press or drag runs through colorAt, replaces
 * color_, schedules a repaint and then calls onChanged_. setColor repaints without calling it, so
 * an owner can hand a reported colour back without a loop. The wheel is kept as an image that
 * paintEvent brings up to date before drawing, so a new hue or saturation moves only the ring.
 */
#include "editors/hue_wheel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glowmere {

namespace {

constexpr double kMarkerRadius = 5;

double hueOf(QPointF offset) {
  // Screen y grows downwards, hence the minus. atan2 answers -180 to 180 degrees: a point straight
  // below the centre, (0, 10), gives -90 and so 270.
  const double degrees = std::atan2(-offset.y(), offset.x()) * 180 / std::numbers::pi;
  return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

HueWheel::HueWheel(const HsvColor& color, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), color_(color), onChanged_(std::move(onChanged)) {
  setMinimumSize(60, 60);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HueWheel::setColor(const HsvColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

double HueWheel::radius() const {
  // Keeps a marker radius free around the rim for the ring, so 60 by 60 gives 25. At least 1,
  // because colorAt divides by it.
  return std::max(1.0, std::min(width(), height()) / 2.0 - kMarkerRadius);
}

QPointF HueWheel::centre() const {
  return {width() / 2.0, height() / 2.0};
}

HsvColor HueWheel::colorAt(QPointF point) const {
  const QPointF offset = point - centre();
  const double distance = std::hypot(offset.x(), offset.y());
  // A point beyond the rim keeps its angle at saturation 1, so a drag may leave the wheel; the
  // exact centre has no angle and takes hue 0.
  return {color_.alpha, distance == 0 ? 0 : hueOf(offset), std::min(1.0, distance / radius()), color_.value};
}

QPointF HueWheel::pointOf(double hue, double saturation) const {
  const double angle = hue * std::numbers::pi / 180;
  return centre() + QPointF(std::cos(angle), -std::sin(angle)) * saturation * radius();
}

// The wheel image is redrawn only when the size or the value changed.
void HueWheel::drawWheel() {
  const int side = static_cast<int>(std::ceil(radius() * 2)) + 1;
  if (wheel_.width() == side && wheelValue_ == color_.value) return;
  wheelValue_ = color_.value;
  wheel_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  wheel_.fill(Qt::transparent);
  const double r = radius();
  // With radius 25 the side is 51 and this is 25, so offsets run from -25 to 25 around pixel 25.
  const double half = (side - 1) / 2.0;
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(wheel_.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const QPointF offset(x - half, y - half);
      const double distance = std::hypot(offset.x(), offset.y());
      if (distance > r + 0.5) continue;
      const HsvColor at{1, distance == 0 ? 0 : hueOf(offset), std::min(1.0, distance / r), color_.value};
      // rgb() has alpha 255, which makes the pixel valid in the premultiplied format as it is.
      line[x] = at.toColor().rgb();
    }
  }
}

void HueWheel::paintEvent(QPaintEvent*) {
  drawWheel();
  QPainter painter(this);
  const QPointF origin = centre() - QPointF((wheel_.width() - 1) / 2.0, (wheel_.height() - 1) / 2.0);
  painter.drawImage(origin, wheel_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color_.value > 0.5 ? Qt::black : Qt::white, 2));
  painter.drawEllipse(pointOf(color_.hue, color_.saturation), kMarkerRadius, kMarkerRadius);
}

void HueWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  color_ = colorAt(event->position());
  update();
  onChanged_(color_);
}

void HueWheel::mouseMoveEvent(QMouseEvent* event) {
  // A move carries no button of its own, so the held ones are tested.
  if (!(event->buttons() & Qt::LeftButton)) return;
  color_ = colorAt(event->position());
  update();
  onChanged_(color_);
}

}  // namespace glowmere
