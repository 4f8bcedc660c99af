#pragma once

#include <QScrollArea>
#include <QWidget>

namespace glowmere {

// A frameless scrolling list drawn on the panel behind it: neither the scroll area nor the list
// fills a background of its own.
inline QScrollArea* scrollingList(QWidget* list) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  return scroll;
}

}  // namespace glowmere
