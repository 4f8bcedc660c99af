/*
 * Paints a rounded track and fills it from the left in the theme's highlight colour. The stored
 * value is not limited; only the painting clamps it to 0 to 1.
 */
#include "widgets/kit/app_progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "theme/app_material.h"
#include "theme/app_theme.h"

namespace glowmere {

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
  // Clipping to the track rounds the fill too, so a nearly empty bar keeps its rounded left
  // corners.
  painter.setClipPath(track);
  painter.fillRect(rect(), QColor(AppTheme::backgroundColorD1()));
  painter.fillRect(QRectF(0, 0, width() * std::clamp(value_, 0.0, 1.0), height()),
                   AppMaterial::themeData().palette.color(QPalette::Highlight));
}

}  // namespace glowmere
