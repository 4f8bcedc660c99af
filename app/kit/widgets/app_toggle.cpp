/*
 * Paints an on/off switch and turns a left click into a report of the opposite value. It never
 * flips itself: the picture changes when the owner passes the new value back through setParams().
 */
#include "kit/widgets/app_toggle.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

AppToggle::AppToggle(Params params, QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setParams(std::move(params));
}

void AppToggle::setParams(Params params) {
  params_ = std::move(params);
  update();
}

void AppToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = AppMaterial::themeData().palette.color(QPalette::Highlight);
  QColor track = params_.value ? accent : QColor(AppTheme::backgroundColorL2());
  if (params_.value) track.setAlpha(128);
  painter.setPen(Qt::NoPen);
  painter.setBrush(track);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 7, 7);
  const double diameter = height() - 2;
  // At 34 by 20 the knob is 18 across, so it starts at x = 1 when off and at 34 - 18 - 1 = 15 when
  // on.
  const double x = params_.value ? width() - diameter - 1 : 1;
  painter.setBrush(params_.value ? accent : QColor(0xFF9E9E9E));
  painter.drawEllipse(QRectF(x, 1, diameter, diameter));
}

void AppToggle::mousePressEvent(QMouseEvent* event) {
  // QWidget would ignore the press and let it go on to the parent; accepting it keeps the click
  // here.
  event->accept();
}

void AppToggle::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the switch cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      params_.onChanged) {
    params_.onChanged(!params_.value);
  }
}

}  // namespace glowmere
