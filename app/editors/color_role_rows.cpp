/*
 * Lays out a name and an RGB editor for each role of a scheme and passes every pick on together
 * with its role. The rows are built once, in the constructor, which keeps the editors by role;
 * setColors later only pushes new colours into them.
 */
#include "editors/color_role_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "editors/color_conversion.h"
#include "editors/rgb_color_editor.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"

namespace glowmere {

ColorRoleRows::ColorRoleRows(const engine::EffectColorScheme& scheme, OnPicked onPicked,
                             ToolPanelController& controller, QPointer<QWidget> bounds, QWidget* parent)
    : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  std::vector<std::pair<QLabel*, engine::ColorRole>> roleNames;
  for (const auto& [role, color] : EffectColorSchemeHelper::colors(scheme)) {
    // Roles left out here get no entry in editors_, which is why setColors looks each role up
    // before using it.
    if (role == engine::ColorRole::custom) continue;
    const engine::ColorRole shown = role;
    auto* line = new QHBoxLayout();
    auto* name = new QLabel();
    roleNames.emplace_back(name, role);
    line->addWidget(name, 1);
    auto* editor = new RgbColorEditor(
        color, [onPicked, shown](const engine::RgbColor& picked) { onPicked(shown, picked); }, controller,
        bounds);
    editors_[shown] = editor;
    line->addWidget(editor);
    rows->addLayout(line);
  }
  // The label list is captured by value because the closure is also handed to textsFollowLocale,
  // while the vector is local to the constructor.
  const auto showRoleNames = [this, roleNames] {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    for (const auto& [name, role] : roleNames) name->setText(ColorRoleLocalization::displayName(role, texts));
  };
  showRoleNames();
  textsFollowLocale(this, showRoleNames);
}

void ColorRoleRows::setColors(const engine::EffectColorScheme& scheme) {
  for (const auto& [role, color] : EffectColorSchemeHelper::colors(scheme)) {
    if (auto found = editors_.find(role); found != editors_.end()) found->second->setColor(color);
  }
}

}  // namespace glowmere
