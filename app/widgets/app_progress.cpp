/*
 * Paints a bar filled to a fraction and an endlessly turning ring, both in the highlight colour
 * read from the theme at each paint. Setting the bar's value repaints it; the ring repaints on its
 * animation's ticks.
 */
#include "widgets/app_progress.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "theme/app_material.h"
#include "theme/app_theme.h"

namespace glowmere {

namespace {

QColor accent() {
  return AppMaterial::themeData().palette.color(QPalette::Highlight);
}

}  // namespace

AppProgressBar::AppProgressBar(double value, QWidget* parent) : QWidget(parent), value_(value) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

void AppProgressBar::setValue(double value) {
  value_ = value;
  update();
}

void AppProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 8, 8);
  painter.setClipPath(track);
  painter.fillRect(rect(), QColor(AppTheme::backgroundColorD1()));
  // Only the drawing clamps, value_ keeps what it was given: at width 200, 0.25 fills 50 pixels
  // and 1.5 fills 200.
  painter.fillRect(QRectF(0, 0, width() * std::clamp(value_, 0.0, 1.0), height()), accent());
}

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
  painter.setPen(QPen(accent(), 4, Qt::SolidLine, Qt::FlatCap));
  // drawArc takes sixteenths of a degree, counter-clockwise from 3 o'clock. The negated start
  // turns the ring clockwise: at 90 degrees it is -1440, which is 6 o'clock.
  const int start = static_cast<int>(turn_.currentValue().toDouble() * 16);
  painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -start, 270 * 16);
}

}  // namespace glowmere
