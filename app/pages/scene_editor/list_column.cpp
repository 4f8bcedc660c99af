/*
 * Builds a scrolling column whose inner widget grows with the viewport, which gives the closing
 * stretch the spare height to take up below the rows.
 */
#include "pages/scene_editor/list_column.h"

namespace glowmere {

ListColumn makeListColumn() {
  auto* list = new QWidget();
  list->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addStretch(1);
  auto* area = new QScrollArea();
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(list);
  area->viewport()->setAutoFillBackground(false);
  return {area, rows};
}

}  // namespace glowmere
