/*
 * Paints a swatch of fixed size and repaints it only when its colour really changes.
 */
#include "editors/color_box.h"

#include <QPainter>

namespace glowmere {

ColorBox::ColorBox(int size, ColorBoxShape shape, const QColor& color, QWidget* parent)
    : QWidget(parent), shape_(shape), color_(color) {
  setFixedSize(size, size);
  // Mouse events pass through to the widget underneath, so the control that holds the swatch
  // receives them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorBox::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void ColorBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (shape_ == ColorBoxShape::square) {
    painter.fillRect(rect(), color_);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // Without this the default pen would outline the circle.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(QRectF(rect()));
}

}  // namespace glowmere
