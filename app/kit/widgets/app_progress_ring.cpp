/*
 * Draws a three-quarter arc whose start angle follows an endless animation, begun in the
 * constructor.
 */
#include "kit/widgets/app_progress_ring.h"

#include <QPainter>

#include "kit/theme/app_material.h"

namespace glowmere {

AppProgressRing::AppProgressRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  turn_.setStartValue(0.0);
  turn_.setEndValue(360.0);
  turn_.setDuration(1400);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  turn_.start();
}

void AppProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(
      QPen(AppMaterial::themeData().palette.color(QPalette::Highlight), 4, Qt::SolidLine, Qt::FlatCap));
  // drawArc() counts sixteenths of a degree, anticlockwise from three o'clock; the minus sign
  // makes it clockwise, so 90 degrees becomes -1440, six o'clock.
  const int start = static_cast<int>(turn_.currentValue().toDouble() * 16);
  // Inset by half the pen's width of 4, or the stroke would be cut at the edges.
  painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -start, 270 * 16);
}

}  // namespace glowmere
