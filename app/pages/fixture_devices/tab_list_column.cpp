/*
 * Builds a column of fixed width with a header above a scrolling list. The header's layout holds
 * only an empty placeholder; the add button is a child of the column and is moved over that
 * placeholder by an event filter. setHeader() updates the existing title and button, while
 * setRows() replaces all tiles.
 */
#include "pages/fixture_devices/tab_list_column.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_list_tile.h"
#include "pages/fixture_devices/scrolling_list.h"

namespace glowmere {

TabListColumn::TabListColumn(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel),
      addIcon_(new AppIcon({AppIcons::add})),
      addButton_(new AppIconButton({.icon = addIcon_}, this)),
      addPlace_(new QWidget) {
  // Named for scripted runs: the button shows only an icon.
  addButton_->setObjectName(QStringLiteral("listAddButton"));
  setFixedWidth(kWidth);
  addPlace_->setFixedSize(addButton_->sizeHint());
  addPlace_->installEventFilter(this);
  auto* header = new QWidget;
  header->setFixedHeight(kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  headerRow->addWidget(title_);
  headerRow->addStretch(1);
  headerRow->addWidget(addPlace_);

  auto* rows = new QWidget;
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // This stretch must stay the last item: removeRows() stops when one item is left, and setRows()
  // inserts in front of it. With two rows the count is 3, so the next tile goes in at index 2.
  rows_->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(header);
  column->addWidget(scrollingList(rows), 1);
  // The button was created before the header and the list, which would otherwise lie on top of it.
  addButton_->raise();
}

bool TabListColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == addPlace_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placeAddButton();
  }
  return QWidget::eventFilter(watched, event);
}

void TabListColumn::placeAddButton() {
  const QSize size = addButton_->sizeHint();
  // Half the difference in size sticks out on each side. A hint of 60 by 60 over a place of 40 by
  // 40 at (200, 0) overhangs by 10, putting the button at (190, -10).
  const QSize overhang = (size - addPlace_->size()) / 2;
  const QPoint place = addPlace_->mapTo(this, QPoint(0, 0));
  addButton_->setGeometry(QRect(place - QPoint(overhang.width(), overhang.height()), size));
}

void TabListColumn::setHeader(const QString& title, std::function<void()> onAdd, bool glow) {
  title_->setText(title);
  addButton_->setParams({.icon = addIcon_, .onTap = std::move(onAdd), .glow = glow});
  // New params can change the button's size hint without moving the placeholder, so the event
  // filter alone would not notice.
  placeAddButton();
}

void TabListColumn::setRows(const std::vector<Row>& rows) {
  removeRows(rows_);
  for (const Row& row : rows) {
    auto* tile = new AppListTile({.title = row.title,
                                  .subtitle = row.subtitle,
                                  .onTap = row.onTap,
                                  .cursor = Qt::PointingHandCursor,
                                  .selected = row.selected,
                                  .trailing = row.trailing});
    tile->setObjectName(row.id);
    rows_->insertWidget(rows_->count() - 1, tile);
    tile->show();
  }
}

}  // namespace glowmere
