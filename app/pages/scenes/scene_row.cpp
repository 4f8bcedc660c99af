/*
 * Lays out one row and routes its clicks to callbacks fixed at construction, while the changing
 * state arrives through setParams. The constructor ends with that same call, so the first display
 * and later updates share one path.
 */
#include "pages/scenes/scene_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {

SceneRow::SceneRow(Params params, const Menu& menu, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  play_ = new AppIconButton({});
  play_->setObjectName(QStringLiteral("activateScene"));
  row->addWidget(play_);
  row->addWidget(AppSpacer::w8());
  name_ = new ElidedLabel(QString());
  row->addWidget(name_, 1);
  // The labels are fixed here, as setParams carries none; a new language needs a new row.
  menu_ = new AppPulldownButton({
      {menu.rename, [this] { callbacks_.onRename(); }},
      {menu.duplicate, [this] { callbacks_.onDuplicate(); }},
      {menu.delete_, [this] { callbacks_.onDelete(); }},
      {menu.addMidiBinding, [this] { callbacks_.onAddMidiBinding(); }},
  });
  row->addWidget(menu_);
  setParams(std::move(params));
}

QColor SceneRow::playColor() const {
  return QColor::fromRgba(params_.active ? kActiveColor : kInactiveColor);
}

void SceneRow::setParams(Params params) {
  // Stored first, because playColor reads the active flag from params_.
  params_ = std::move(params);
  play_->setParams({.icon = new AppIcon({AppIcons::playArrow, 24.0, playColor()}),
                    .onTap = [this] { callbacks_.onActivate(); },
                    .glow = params_.glow});
  name_->setText(params_.scene.name);
  // The selection is painted by the row itself, not by a child widget, so it needs its own repaint
  // request.
  update();
}

void SceneRow::paintEvent(QPaintEvent*) {
  // An unselected row paints nothing and leaves its parent's background visible.
  if (!params_.selected) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppTheme::backgroundColorD1()));
}

}  // namespace glowmere
