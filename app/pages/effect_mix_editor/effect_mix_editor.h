#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <memory>

#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/transform_api.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/editing_pattern/editor.h"
#include "pages/editing_pattern/editor_actions.h"

namespace glowmere {

class EffectMixPane;
class PendingReports;
class PreviewFixture;
class TapArea;
class TitlePane;

// The engine interfaces the effect-mix editor takes: those of its layer list and the preview's.
struct EffectMixEditorEngine {
  engine::EffectApi& effects;
  engine::EffectColorApi& colors;
  engine::TransformApi& transforms;
  engine::EffectMixApi& mixes;
  engine::FixturePreviewApi& previews;
};

// Edits the layers of one library effect mix beside a live preview of the mix as edited. The page
// hears of every edit and undo, not of a save.
class EffectMixEditor : public QWidget, public EditorActions<EffectMixEditor> {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.effect_mix_editor";

  struct Params {
    engine::EffectMix effectMix;
    // Shows the mix in the preview and the colours of its layers' parameters.
    engine::EffectColorScheme colorScheme;
    std::function<void(const engine::EffectMix&)> onChanged{};
  };

  EffectMixEditor(EffectMixEditorEngine engine, Params params, QWidget* parent = nullptr);
  ~EffectMixEditor() override;

  // The page's new inputs: another id starts over, the same id takes a new name only.
  void setParams(Params params);

  const engine::EffectMix& effectMix() const { return editor_->record(); }
  Editor<engine::EffectMix>& editor() { return *editor_; }

  QWidget* previewArea() const;
  PreviewFixture* preview() const { return preview_; }
  TitlePane* titlePane() const { return titlePane_; }
  EffectMixPane* effectMixPane() const { return pane_; }
  ToolPanelController& toolPanels() { return toolPanels_; }
  PendingReports& pendingReports() { return *reports_; }

 private:
  void setEffectMix(engine::EffectMix mix);
  void rebuild();

  EffectMixEditorEngine engine_;
  Params params_;
  ToolPanelController toolPanels_;
  PendingReports* reports_;
  std::unique_ptr<Editor<engine::EffectMix>> editor_;
  TapArea* previewArea_;
  PreviewFixture* preview_;
  TitlePane* titlePane_;
  EffectMixPane* pane_;
};

}  // namespace glowmere
