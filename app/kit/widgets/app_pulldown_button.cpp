/*
 * Opens a menu below an icon button, built afresh from the current items each time; new items
 * close an open menu instead of altering it.
 */
#include "kit/widgets/app_pulldown_button.h"

#include <QHBoxLayout>

#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/outside_tap_passes_through.h"

namespace glowmere {

AppPulldownButton::AppPulldownButton(std::vector<AppPulldownButtonItem> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  iconButton_ = new AppIconButton({new AppIcon({AppIcons::moreHorizontal}), [this] { open(); }});
  layout->addWidget(iconButton_);
}

void AppPulldownButton::setItems(std::vector<AppPulldownButtonItem> items) {
  items_ = std::move(items);
  if (!menu_) return;
  menu_->close();
  // Deletion waits for the event loop, as the call may come from one of this menu's own actions;
  // clear() makes open() see no menu meanwhile.
  menu_->deleteLater();
  menu_.clear();
}

void AppPulldownButton::open() {
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(this);
  new OutsideTapPassesThrough(menu_, nullptr);
  for (const AppPulldownButtonItem& item : items_) {
    // The callback is copied, so replacing items_ doesn't affect it.
    connect(menu_->addAction(item.label), &QAction::triggered, this,
            [onPressed = item.onPressed] { onPressed(); });
  }
  menu_->popup(iconButton_->mapToGlobal(QPoint(0, iconButton_->height())));
}

}  // namespace glowmere
