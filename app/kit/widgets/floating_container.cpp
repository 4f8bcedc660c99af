/*
 * Sets a child on a dark fill with rounded corners, inset by the margin plus the padding.
 */
#include "kit/widgets/floating_container.h"

#include <QPainter>
#include <QPainterPath>

#include "kit/widgets/wrap_child.h"

namespace glowmere {

FloatingContainer::FloatingContainer(QWidget* child, Params params, QWidget* parent)
    : QWidget(parent), margin_(params.margin) {
  wrapChild(this, child, params.margin + params.padding);
  if (params.width) {
    // The given width leaves out the margin: 200 with 10 on either side makes the widget 220 wide.
    setFixedWidth(*params.width + params.margin.left() + params.margin.right());
  }
  setSizePolicy(params.width ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void FloatingContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(fillRect()), 8, 8);
  painter.fillPath(path, QColor(0xFF282828));
}

}  // namespace glowmere
