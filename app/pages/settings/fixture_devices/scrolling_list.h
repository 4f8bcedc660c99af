#pragma once

#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>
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

// Takes every row out of a list whose last item is its closing stretch. The rows go once the event
// under way is over: a tap on a row may be what leads here.
inline void removeRows(QVBoxLayout* rows) {
  while (rows->count() > 1) {
    QLayoutItem* item = rows->takeAt(0);
    QWidget* row = item->widget();
    delete item;
    row->hide();
    row->deleteLater();
  }
}

}  // namespace glowmere
