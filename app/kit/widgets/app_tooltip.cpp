#include "kit/widgets/app_tooltip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QToolTip>

namespace glowmere {

QString plainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

AppTooltip::AppTooltip(const QString& message, QWidget* child, QWidget* parent)
    : QWidget(parent), message_(message) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

bool AppTooltip::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // The tip window opens below and right of the point it is given; starting from a point a
  // tip's height above the child puts the tip above it.
  const int tipHeight = fontMetrics().height() + 8;
  const QPoint above = mapToGlobal(QPoint(width() / 2, 0)) - QPoint(0, tipHeight + 16);
  QToolTip::showText(above.y() >= 0 ? above : mapToGlobal(QPoint(width() / 2, height())),
                     plainToolTip(message_), this);
  return true;
}

}  // namespace glowmere
