/*
 * Draws one line of text, shortened to the current width at each paint. The size hint asks for the
 * full text, so the ellipsis appears only when the layout gives less.
 */
#include "widgets/kit/elided_label.h"

#include <QPainter>

#include "theme/app_material.h"

namespace glowmere {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  // The same text keeps the size, so the layout around it is not redone.
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  // A zero minimum width lets a layout squeeze the label as far as it needs; otherwise long text
  // would hold the window wide.
  return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace glowmere
