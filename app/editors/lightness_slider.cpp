/*
 * Paints a gradient track with a handle at the colour's value, and turns left presses and drags
 * into new values. Both mouse handlers go through pick, which stores the value, schedules a
 * repaint and calls onChanged_; setColor does not call it.
 */
#include "editors/lightness_slider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace glowmere {

LightnessSlider::LightnessSlider(const HsvColor& color, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), color_(color), onChanged_(std::move(onChanged)) {
  setFixedSize(200, 30);
}

void LightnessSlider::setColor(const HsvColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void LightnessSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, height() / 4.0, width(), height() / 2.0);
  QLinearGradient gradient(track.topLeft(), track.topRight());
  gradient.setColorAt(0, Qt::black);
  // Drawn at value 1 and alpha 1, so the track stays the same while the handle moves.
  gradient.setColorAt(1, HsvColor{1, color_.hue, color_.saturation, 1}.toColor());
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // Keeps the handle and its outline inside the widget: at value 0, x is 4 and the handle spans 1
  // to 7.
  const double x = std::clamp(color_.value * width(), 4.0, width() - 4.0);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 2));
  painter.drawRoundedRect(QRectF(x - 3, 2, 6, height() - 4), 3, 3);
}

void LightnessSlider::pick(double x) {
  // A drag may run past the ends: at width 200, 250 gives 1 and -10 gives 0.
  color_.value = std::clamp(x / width(), 0.0, 1.0);
  update();
  onChanged_(color_);
}

void LightnessSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pick(event->position().x());
}

void LightnessSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) pick(event->position().x());
}

}  // namespace glowmere
