/*
 * Scrolls through a long list with a small pool of row widgets. A new list, a resize or a scroll
 * ends in layoutRows, which measures the row height, sets the scroll range, has retarget shift the
 * pool to the rows in view and then places the widgets. ids_, tiles_, menus_ and extras_ run in
 * parallel, slot i standing for list row first_ + i, so code that changes one must change all
 * four.
 */
#include "pages/library/library_row_list.h"

#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <limits>

#include "kit/widgets/app_list_tile.h"

namespace glowmere {
namespace {

// The scroll step of a wheel notch's tenth or an arrow key, as for other scrolling panels.
constexpr int kRowListScrollStep = 20;

}  // namespace

LibraryRowList::LibraryRowList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kRowListScrollStep);
}

void LibraryRowList::setRows(LibraryListRows rows) {
  rows_ = std::move(rows);
  layoutRows(true);
}

AppListTile* LibraryRowList::tile(const QString& id) const {
  for (std::size_t slot = 0; slot < tiles_.size(); ++slot) {
    if (ids_[slot] == id) return tiles_[slot];
  }
  return nullptr;
}

void LibraryRowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutRows(false);
}

// layoutRows reads the bar's value after setting the range, so a move caused by the range itself
// is already covered by the pass that is running.
void LibraryRowList::scrollContentsBy(int /*dx*/, int /*dy*/) {
  if (!layingOut_) layoutRows(false);
}

void LibraryRowList::layoutRows(bool rebindAll) {
  // Setting the range may move the scroll bar, which must not lay out the rows halfway.
  const QScopedValueRollback guard(layingOut_, true);
  if (rows_.count == 0) {
    retarget(0, 0, false);
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  // The row height can only be measured on a built tile, so an empty pool gets one row first;
  // clamping first_ keeps the index below count.
  if (tiles_.empty()) {
    first_ = std::min(first_, rows_.count - 1);
    buildSlot(0, rows_.row(first_));
  }
  // The largest size hint in the pool becomes the height of the rows; starting at 1 keeps the
  // divisions below from dividing by zero.
  int rowHeight = 1;
  for (AppListTile* tile : tiles_) rowHeight = std::max(rowHeight, tile->sizeHint().height());
  const int height = viewport()->height();
  const qint64 total = static_cast<qint64>(rows_.count) * rowHeight;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(height);
  bar->setRange(0, static_cast<int>(std::clamp<qint64>(total - height, 0, std::numeric_limits<int>::max())));
  const int offset = bar->value();
  // With 1000 rows of 40 and a viewport of 300, an offset of 130 gives first 3 and inView 7 + 2 =
  // 9, so rows 3 to 11 are built. Slot 0 then lies at 3 * 40 - 130 = -10, partly above the top
  // edge.
  const std::size_t first = std::min(static_cast<std::size_t>(offset / rowHeight), rows_.count - 1);
  // The rows in view, a partly shown one at each end included.
  const std::size_t inView = static_cast<std::size_t>(std::max(height, 0) / rowHeight) + 2;
  retarget(first, std::min(inView, rows_.count - first), rebindAll);
  for (std::size_t slot = 0; slot < tiles_.size(); ++slot) {
    const auto top = static_cast<qint64>(first_ + slot) * rowHeight - offset;
    tiles_[slot]->setGeometry(0, static_cast<int>(top), viewport()->width(), rowHeight);
    if (tiles_[slot]->isHidden()) tiles_[slot]->show();
  }
}

void LibraryRowList::retarget(std::size_t first, std::size_t count, bool rebindAll) {
  const std::size_t built = tiles_.size();
  const auto rotateLeft = [this](std::size_t by) {
    std::rotate(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(by), ids_.end());
    std::rotate(tiles_.begin(), tiles_.begin() + static_cast<std::ptrdiff_t>(by), tiles_.end());
    std::rotate(menus_.begin(), menus_.begin() + static_cast<std::ptrdiff_t>(by), menus_.end());
    std::rotate(extras_.begin(), extras_.begin() + static_cast<std::ptrdiff_t>(by), extras_.end());
  };
  // The slots whose widgets show another row than before.
  std::size_t staleFrom = 0;
  std::size_t staleTo = built;
  // Rows that stay in view keep their widgets by rotating the pool. With 9 slots from row 3,
  // moving to row 5 rotates by 2, and slots 7 and 8 are bound to rows 12 and 13; moving back
  // rotates by 7, and slots 0 and 1 are bound to rows 3 and 4. A jump past the whole pool, or a
  // new list, leaves all slots stale.
  if (!rebindAll && first >= first_ && first - first_ < built) {
    rotateLeft(first - first_);
    staleFrom = built - (first - first_);
  } else if (!rebindAll && first < first_ && first_ - first < built) {
    rotateLeft(built - (first_ - first));
    staleTo = first_ - first;
  }
  first_ = first;
  while (tiles_.size() > count) removeSlot(tiles_.size() - 1);
  for (std::size_t slot = staleFrom; slot < std::min(staleTo, tiles_.size()); ++slot) {
    bind(slot, rows_.row(first_ + slot));
  }
  while (tiles_.size() < count) buildSlot(tiles_.size(), rows_.row(first_ + tiles_.size()));
}

void LibraryRowList::buildSlot(std::size_t slot, LibraryListRow entry) {
  auto* menu = new AppPulldownButton(std::move(entry.actions));
  QWidget* extra = entry.extra ? entry.extra() : nullptr;
  QWidget* trailing = menu;
  if (extra) {
    trailing = new QWidget;
    auto* end = new QHBoxLayout(trailing);
    end->setContentsMargins(0, 0, 0, 0);
    end->addWidget(extra);
    end->addWidget(menu);
  }
  auto* tile = new AppListTile({.title = entry.title,
                                .onTap = std::move(entry.onTap),
                                .selected = entry.selected,
                                .trailing = trailing},
                               viewport());
  const auto at = static_cast<std::ptrdiff_t>(slot);
  ids_.insert(ids_.begin() + at, entry.id);
  tiles_.insert(tiles_.begin() + at, tile);
  menus_.insert(menus_.begin() + at, menu);
  extras_.insert(extras_.begin() + at, extra);
}

void LibraryRowList::bind(std::size_t slot, LibraryListRow entry) {
  // The holder around extra and menu exists just for rows with an extra, so a row that gains or
  // loses one cannot reuse the slot's widgets and is built again in place.
  if ((extras_[slot] != nullptr) != static_cast<bool>(entry.extra)) {
    removeSlot(slot);
    buildSlot(slot, std::move(entry));
    return;
  }
  AppPulldownButton* menu = menus_[slot];
  menu->setItems(std::move(entry.actions));
  QWidget* trailing = menu;
  if (entry.extra) {
    // The extra shows the entry itself, so it is built anew beside the kept menu.
    trailing = menu->parentWidget();
    QWidget* extra = entry.extra();
    // replaceWidget hands back the old layout item, which the caller owns, and leaves the old
    // widget alive, so both are deleted here.
    delete trailing->layout()->replaceWidget(extras_[slot], extra);
    delete extras_[slot];
    extras_[slot] = extra;
  }
  tiles_[slot]->setParams({.title = entry.title,
                           .onTap = std::move(entry.onTap),
                           .selected = entry.selected,
                           .trailing = trailing});
  ids_[slot] = entry.id;
}

void LibraryRowList::removeSlot(std::size_t slot) {
  // Later: the row may be the one whose tap or menu led here.
  AppListTile* tile = tiles_[slot];
  tile->hide();
  tile->deleteLater();
  const auto at = static_cast<std::ptrdiff_t>(slot);
  ids_.erase(ids_.begin() + at);
  tiles_.erase(tiles_.begin() + at);
  menus_.erase(menus_.begin() + at);
  extras_.erase(extras_.begin() + at);
}

}  // namespace glowmere
