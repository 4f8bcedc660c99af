#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"

class QHBoxLayout;

namespace glowmere {

class AppIcon;
class AppIconButton;
class ColorBox;
class ColorPanel;
class ColorRoleRows;
class RgbColorEditor;
class ToolPanelBuilder;
class ToolPanelController;

// The scene's colour scheme: a swatch per role (custom left out), each opening a colour pane; an
// expanded list of RGB editors; loading a library scheme and saving the scheme to the library
// under a new name. It keeps no copy: every change goes to onChanged, and the owner hands the
// edited scheme back.
class ColorSchemePane : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.scene_editor";
  using OnChanged = std::function<void(const engine::EffectColorScheme&)>;

  ColorSchemePane(engine::EffectColorApi& colors, engine::EffectColorScheme scheme, OnChanged onChanged,
                  QPointer<QWidget> bounds, ToolPanelController& controller, QWidget* parent = nullptr);

  void setColorScheme(const engine::EffectColorScheme& scheme);
  const engine::EffectColorScheme& colorScheme() const { return scheme_; }

  bool collapsed() const { return collapsed_; }
  void toggleCollapsed();
  void loadFromLibrary();
  void saveToLibrary();
  // Writes the scheme's colours as a new library scheme named `name`, awaited; a failure is
  // logged and shown. The scene's own scheme is left as it is.
  QCoro::Task<> saveToLibraryAs(QString name);

  ColorBox* swatch(engine::ColorRole role) const { return swatches_.at(role); }
  QWidget* swatchTrigger(engine::ColorRole role) const { return triggers_.at(role); }
  RgbColorEditor* rgbEditor(engine::ColorRole role) const;
  AppIconButton* expandButton() const { return expand_; }

 private:
  QHBoxLayout* buildSwatchRow();
  ToolPanelBuilder* buildSwatch(engine::ColorRole role, const engine::RgbColor& color);
  void updateColorRole(engine::ColorRole role, const engine::RgbColor& color);

  engine::EffectColorApi& colors_;
  engine::EffectColorScheme scheme_;
  OnChanged onChanged_;
  QPointer<QWidget> bounds_;
  ToolPanelController& controller_;
  bool collapsed_ = true;
  std::map<engine::ColorRole, ColorBox*> swatches_;
  std::map<engine::ColorRole, QWidget*> triggers_;
  std::map<engine::ColorRole, QPointer<ColorPanel>> panels_;
  AppIconButton* expand_;
  ColorRoleRows* expanded_;
};

}  // namespace glowmere
