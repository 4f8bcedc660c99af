/*
 * Places a child inside a margin and paints the two backgrounds behind it. The constructor settles
 * the decoration and the margin once; paintEvent() reuses both, so the painted box matches the
 * spacing given to the child.
 */
#include "kit/widgets/page_container.h"

#include <QPainter>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/wrap_child.h"

namespace glowmere {

PageDecoration PageContainer::defaultDecoration(std::optional<QColor> color) {
  return {color.value_or(QColor(Qt::black)), QColor(AppTheme::backgroundColorL1())};
}

PageContainer::PageContainer(QWidget* child, Params params, QWidget* parent)
    : QWidget(parent),
      decoration_(params.decoration ? *params.decoration : defaultDecoration(params.color)),
      margin_(params.margin.value_or(QMargins(10, 0, 0, 0))) {
  // Makes room for the border line: with the default margin and no padding the left spacing is 11,
  // and the line is painted at x 10.
  const int border = decoration_.leftBorder ? 1 : 0;
  wrapChild(this, child, margin_ + params.padding + QMargins(border, 0, 0, 0));
}

void PageContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(AppMaterial::themeData().scaffoldBackground));
  const QRect inner = rect().marginsRemoved(margin_);
  painter.fillRect(inner, decoration_.fill);
  if (decoration_.leftBorder) {
    painter.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), *decoration_.leftBorder);
  }
}

}  // namespace glowmere
