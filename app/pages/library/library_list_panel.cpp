#include "pages/library/library_list_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/app_material.h"
#include "widgets/kit/app_icon.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/app_list_tile.h"
#include "widgets/kit/floating_container.h"
#include "widgets/kit/wrap_child.h"

namespace glowmere {
namespace {

// The upload arrow of the import button.
constexpr char32_t kUploadIcon = U'\u2191';

}  // namespace

LibraryListPanel::LibraryListPanel(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), heading_(new QLabel) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  header->addWidget(new AppSpacer(7, 0));
  heading_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  header->addWidget(heading_);
  header->addStretch(1);
  create_ = new AppIconButton({.icon = new AppIcon({AppIcons::add}), .onTap = [this] {
                                 if (params_.onCreate) params_.onCreate();
                               }});
  header->addWidget(create_);
  if (params_.onImport) {
    import_ =
        new AppIconButton({.icon = new AppIcon({kUploadIcon}), .onTap = [this] { params_.onImport(); }});
    header->addWidget(import_);
  }
  column->addLayout(header);
  column->addWidget(new AppSpacer(0, 8));

  auto* list = new QWidget;
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  rows_->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  auto* panel = new FloatingContainer(content, {.width = params_.width, .padding = QMargins(10, 10, 10, 10)});
  panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  wrapChild(this, panel, {});
}

void LibraryListPanel::setHeading(const QString& heading) {
  heading_->setText(heading);
}

void LibraryListPanel::setRows(std::vector<LibraryListRow> rows) {
  while (tiles_.size() > rows.size()) removeRow(tiles_.size() - 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == tiles_.size()) {
      insertRow(i, std::move(rows[i]));
    } else if ((extras_[i] != nullptr) == static_cast<bool>(rows[i].extra)) {
      updateRow(i, std::move(rows[i]));
    } else {
      removeRow(i);
      insertRow(i, std::move(rows[i]));
    }
  }
}

void LibraryListPanel::insertRow(std::size_t index, LibraryListRow row) {
  auto* menu = new AppPulldownButton(std::move(row.actions));
  QWidget* extra = row.extra ? row.extra() : nullptr;
  QWidget* trailing = menu;
  if (extra) {
    trailing = new QWidget;
    auto* end = new QHBoxLayout(trailing);
    end->setContentsMargins(0, 0, 0, 0);
    end->addWidget(extra);
    end->addWidget(menu);
  }
  auto* tile = new AppListTile(
      {.title = row.title, .onTap = std::move(row.onTap), .selected = row.selected, .trailing = trailing});
  const auto at = static_cast<std::ptrdiff_t>(index);
  rows_->insertWidget(static_cast<int>(index), tile);
  ids_.insert(ids_.begin() + at, row.id);
  tiles_.insert(tiles_.begin() + at, tile);
  menus_.insert(menus_.begin() + at, menu);
  extras_.insert(extras_.begin() + at, extra);
}

void LibraryListPanel::updateRow(std::size_t index, LibraryListRow row) {
  AppPulldownButton* menu = menus_[index];
  menu->setItems(std::move(row.actions));
  QWidget* trailing = menu;
  if (row.extra) {
    // The extra shows the entry itself, so it is built anew beside the kept menu.
    trailing = menu->parentWidget();
    QWidget* extra = row.extra();
    delete trailing->layout()->replaceWidget(extras_[index], extra);
    delete extras_[index];
    extras_[index] = extra;
  }
  tiles_[index]->setParams(
      {.title = row.title, .onTap = std::move(row.onTap), .selected = row.selected, .trailing = trailing});
  ids_[index] = row.id;
}

void LibraryListPanel::removeRow(std::size_t index) {
  // Later: the row may be the one whose tap or menu led here.
  AppListTile* tile = tiles_[index];
  rows_->removeWidget(tile);
  tile->hide();
  tile->deleteLater();
  const auto at = static_cast<std::ptrdiff_t>(index);
  ids_.erase(ids_.begin() + at);
  tiles_.erase(tiles_.begin() + at);
  menus_.erase(menus_.begin() + at);
  extras_.erase(extras_.begin() + at);
}

AppListTile* LibraryListPanel::tile(const QString& id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) return tiles_[i];
  }
  return nullptr;
}

}  // namespace glowmere
