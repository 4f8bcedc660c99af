#pragma once

#include <QScrollArea>
#include <QVBoxLayout>

namespace glowmere {

// A frameless scrolling area on its parent's background whose rows stand at its top: a row goes
// in with `rows->insertWidget(rows->count() - 1, row)`, before the closing stretch.
struct ListColumn {
  QScrollArea* area;
  QVBoxLayout* rows;
};

ListColumn makeListColumn();

}  // namespace glowmere
