#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

#include "bridge/api/effect_color.h"

namespace glowmere {

class RgbColorEditor;
class ToolPanelController;

// One row per role of a colour scheme, custom left out: the role's name in the shown language and
// an RGB editor of its colour, whose colour panes open inside `bounds`.
class ColorRoleRows : public QWidget {
 public:
  using OnPicked = std::function<void(engine::ColorRole role, const engine::RgbColor& color)>;

  ColorRoleRows(const engine::EffectColorScheme& scheme, OnPicked onPicked, ToolPanelController& controller,
                QPointer<QWidget> bounds, QWidget* parent = nullptr);

  // The owner's scheme: each row shows its role's colour.
  void setColors(const engine::EffectColorScheme& scheme);

  RgbColorEditor* rgbEditor(engine::ColorRole role) const { return editors_.at(role); }
  const std::map<engine::ColorRole, RgbColorEditor*>& rgbEditors() const { return editors_; }

 private:
  std::map<engine::ColorRole, RgbColorEditor*> editors_;
};

}  // namespace glowmere
