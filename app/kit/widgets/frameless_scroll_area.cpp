#include "kit/widgets/frameless_scroll_area.h"

namespace glowmere {

QScrollArea* framelessScrollArea(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  // Taking the content turns its background filling on; it keeps what it had.
  const bool fills = content->autoFillBackground();
  area->setWidget(content);
  content->setAutoFillBackground(fills);
  return area;
}

}  // namespace glowmere
