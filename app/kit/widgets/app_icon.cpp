/*
 * Paints a single code point centred in a fixed square, with size and colour falling back to the
 * theme when unset.
 */
#include "kit/widgets/app_icon.h"

#include <QPainter>
#include <cmath>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

AppIcon::AppIcon(Params params, QWidget* parent) : QWidget(parent) {
  setParams(std::move(params));
}

void AppIcon::setParams(Params params) {
  params_ = std::move(params);
  // sizeHint reads params_, so the new parameters must be stored first.
  setFixedSize(sizeHint());
  update();
}

double AppIcon::iconSize() const {
  return params_.size.value_or(AppMaterial::themeData().iconSize);
}

QColor AppIcon::iconColor() const {
  return params_.color.value_or(AppMaterial::themeData().iconColor);
}

QSize AppIcon::sizeHint() const {
  // Rounded up so a fractional size still fits: 14.2 gives a side of 15, with the font at 14
  // pixels.
  const int side = static_cast<int>(std::ceil(iconSize()));
  return {side, side};
}

void AppIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = AppTheme::textStyle();
  font.setPixelSize(static_cast<int>(std::round(iconSize())));
  painter.setFont(font);
  painter.setPen(iconColor());
  // The explicit length of 1 is needed because a lone char32_t has no terminator.
  painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&params_.icon, 1));
}

}  // namespace glowmere
