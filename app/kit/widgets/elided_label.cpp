#include "kit/widgets/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include "kit/theme/app_material.h"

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
  // The text's exact width rounded up: a width rounded to the nearest pixel can fall short of
  // what the elision measures, and a label given its hint showed its text cut.
  return {qCeil(QFontMetricsF(font()).horizontalAdvance(text_)), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace glowmere
