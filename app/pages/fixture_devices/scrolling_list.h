#pragma once

#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/widgets/frameless_scroll_area.h"

namespace glowmere {

// A frameless scrolling list drawn on the panel behind it: neither the scroll area nor the list
// fills a background of its own.
inline QScrollArea* scrollingList(QWidget* list) {
  return framelessScrollArea(list);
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
