/*
 * Shows a layer as one line with an arrow, its name and its action buttons, and unfolds the
 * layer's editor below it. The editor is built by the owner's buildEditor at the first unfolding
 * and afterwards only hidden and shown. Renaming and removing are passed on to the owner's
 * callbacks; the tile changes its name only through setName().
 */
#include "pages/effect_mix_panes/layer_tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/elided_label.h"
#include "pages/effect_mix_panes/layer_editor.h"

namespace glowmere {

namespace {

constexpr char32_t kPencil = U'\u270E';
// Dense: the icon buttons keep a small padding.
constexpr QMargins kDensePadding{2, 2, 2, 2};

}  // namespace

// name_ reads params_.name and not the parameter, which has been moved from, so params_ must be
// declared before name_.
LayerTile::LayerTile(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      arrow_(new AppIcon({.icon = AppIcons::chevronRight})),
      name_(new ElidedLabel(params_.name)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  // The tap reads expanded_ when it happens, so it also follows a setExpanded() called from
  // elsewhere.
  expand_ = new AppIconButton(
      {.icon = arrow_, .onTap = [this] { setExpanded(!expanded_); }, .padding = kDensePadding});
  line->addWidget(expand_);
  name_->setCursor(Qt::OpenHandCursor);
  line->addWidget(name_, 1);

  auto* trailing = new QWidget;
  // The width is fixed so that names get the same room in tiles with and without a remove button;
  // the stretch keeps the buttons to the right.
  trailing->setFixedWidth(kTrailingWidth);
  auto* actions = new QHBoxLayout(trailing);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  actions->addStretch(1);
  rename_ = new AppIconButton({.icon = new AppIcon({.icon = kPencil}),
                               .onTap = [this] { params_.onRename(); },
                               .padding = kDensePadding});
  actions->addWidget(rename_);
  // A layer that may not be removed is given no onRemove, and its tile then has no such button.
  if (params_.onRemove) {
    remove_ = new AppIconButton({.icon = new AppIcon({.icon = AppIcons::remove}),
                                 .onTap = [this] { params_.onRemove(); },
                                 .padding = kDensePadding});
    actions->addWidget(remove_);
  }
  line->addWidget(trailing);
  column->addLayout(line);
}

void LayerTile::setName(const QString& name) {
  params_.name = name;
  name_->setText(name);
}

void LayerTile::setExpanded(bool expanded) {
  expanded_ = expanded;
  arrow_->setParams({.icon = expanded ? AppIcons::chevronDown : AppIcons::chevronRight});
  // An editor that was folded away is kept, so unfolding again shows it in the state it was left
  // in.
  if (expanded && !editor_) {
    editor_ = params_.buildEditor();
    layout()->addWidget(editor_);
  }
  // Folding a tile that was never unfolded has no editor to hide.
  if (editor_) editor_->setVisible(expanded);
}

QWidget* LayerTile::expandButton() const {
  return expand_;
}

QWidget* LayerTile::nameLabel() const {
  return name_;
}

QWidget* LayerTile::renameButton() const {
  return rename_;
}

QWidget* LayerTile::removeButton() const {
  return remove_;
}

}  // namespace glowmere
