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
  for (AppListTile* tile : tiles_) {
    rows_->removeWidget(tile);
    tile->hide();
    tile->deleteLater();
  }
  tiles_.clear();
  menus_.clear();
  ids_.clear();
  for (LibraryListRow& row : rows) {
    auto* menu = new AppPulldownButton(std::move(row.actions));
    QWidget* trailing = menu;
    if (row.extra) {
      trailing = new QWidget;
      auto* end = new QHBoxLayout(trailing);
      end->setContentsMargins(0, 0, 0, 0);
      end->addWidget(row.extra());
      end->addWidget(menu);
    }
    auto* tile = new AppListTile(
        {.title = row.title, .onTap = std::move(row.onTap), .selected = row.selected, .trailing = trailing});
    rows_->insertWidget(rows_->count() - 1, tile);
    tiles_.push_back(tile);
    menus_.push_back(menu);
    ids_.push_back(row.id);
  }
}

AppListTile* LibraryListPanel::tile(const QString& id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) return tiles_[i];
  }
  return nullptr;
}

}  // namespace glowmere
