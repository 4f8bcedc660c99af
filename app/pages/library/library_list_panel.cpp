/*
 * Builds the column of a Library list once in the constructor: a heading with its buttons, then
 * the rows, all inside a floating container of the given width. Later changes go through
 * setHeading and setRows, which pass the value on to the child widgets; taps go out through the
 * callbacks kept in params_.
 */
#include "pages/library/library_list_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/floating_container.h"
#include "kit/widgets/wrap_child.h"

namespace glowmere {
namespace {

// The upload arrow of the import button.
constexpr char32_t kUploadIcon = U'\u2191';

}  // namespace

LibraryListPanel::LibraryListPanel(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), heading_(new QLabel), rows_(new LibraryRowList) {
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
                                 // An empty onCreate leaves the button in place with a tap that
                                 // does nothing.
                                 if (params_.onCreate) params_.onCreate();
                               }});
  header->addWidget(create_);
  // Without onImport the button is not built and import_ keeps its null, so the tap callback needs
  // no check of its own.
  if (params_.onImport) {
    import_ =
        new AppIconButton({.icon = new AppIcon({kUploadIcon}), .onTap = [this] { params_.onImport(); }});
    header->addWidget(import_);
  }
  column->addLayout(header);
  column->addWidget(new AppSpacer(0, 8));

  column->addWidget(rows_, 1);

  auto* panel = new FloatingContainer(content, {.width = params_.width, .padding = QMargins(10, 10, 10, 10)});
  panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  wrapChild(this, panel, {});
}

void LibraryListPanel::setHeading(const QString& heading) {
  heading_->setText(heading);
}

void LibraryListPanel::setRows(LibraryListRows rows) {
  rows_->setRows(std::move(rows));
}

}  // namespace glowmere
