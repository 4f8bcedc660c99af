/*
 * Restyles a QLabel through its font and palette, and runs the callback when the left button is
 * released over it.
 */
#include "kit/widgets/app_link_button.h"

#include <QMouseEvent>

namespace glowmere {

AppLinkButton::AppLinkButton(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), onTap_(std::move(onTap)) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette linkPalette = palette();
  linkPalette.setColor(QPalette::WindowText, QColor::fromRgba(kLinkColor));
  setPalette(linkPalette);
  if (onTap_) setCursor(Qt::PointingHandCursor);
}

// Accepted even without a callback, so a press on the link doesn't travel on to the parent widget.
void AppLinkButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void AppLinkButton::mouseReleaseEvent(QMouseEvent* event) {
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

}  // namespace glowmere
