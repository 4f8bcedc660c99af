#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "editors/color_role_rows.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/editing_pattern/editor.h"
#include "pages/editing_pattern/editor_actions.h"

namespace glowmere {

class PendingReports;
class RgbColorEditor;
class TitlePane;

// Edits the colours of one library colour scheme role by role (custom left out, kept as it
// was); the page hears of the scheme only after a Save.
class ColorSchemeEditor : public QWidget, public EditorActions<ColorSchemeEditor> {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.color_scheme_editor";

  struct Params {
    engine::EffectColorScheme colorScheme;
    std::function<void(const engine::EffectColorScheme&)> onChanged{};
  };

  ColorSchemeEditor(engine::EffectColorApi& colors, Params params, QWidget* parent = nullptr);
  ~ColorSchemeEditor() override;

  // The page's new inputs: another id starts over, the same id takes a new name only.
  void setParams(Params params);

  const engine::EffectColorScheme& colorScheme() const { return editor_->record(); }
  Editor<engine::EffectColorScheme>& editor() { return *editor_; }
  void updateColorRole(engine::ColorRole role, const engine::RgbColor& color);

  QWidget* previewArea() const { return previewArea_; }
  TitlePane* titlePane() const { return titlePane_; }
  RgbColorEditor* rgbEditor(engine::ColorRole role) const { return roleRows_->rgbEditor(role); }
  const std::map<engine::ColorRole, RgbColorEditor*>& rgbEditors() const { return roleRows_->rgbEditors(); }
  ToolPanelController& toolPanels() { return toolPanels_; }
  // The colour edits still waiting to be reported.
  PendingReports& pendingReports() { return *reports_; }

 private:
  void rebuild();

  engine::EffectColorApi& colors_;
  Params params_;
  PendingReports* reports_;
  ToolPanelController toolPanels_;
  std::unique_ptr<Editor<engine::EffectColorScheme>> editor_;
  QWidget* previewArea_;
  TitlePane* titlePane_;
  ColorRoleRows* roleRows_;
};

}  // namespace glowmere
