#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/scene.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/transform_api.h"
#include "editors/pending_reports.h"
#include "kit/widgets/tool_panel_controller.h"
#include "pages/editing_pattern/editor.h"
#include "pages/editing_pattern/editor_actions.h"
#include "pages/scene_editor/fixture_extra.h"

class QLabel;
class QStackedWidget;

namespace glowmere {

class ColorSchemePane;
class EffectMixPane;
class EffectMixSetup;
class FixturePane;
class PreviewFixture;
class ScenePreview;
class TitlePane;

// The engine interfaces the scene editor takes.
struct SceneEditorEngine {
  engine::SceneApi& scenes;
  engine::EffectMixApi& mixes;
  engine::EffectColorApi& colors;
  engine::FixtureApi& fixtures;
  engine::FixturePreviewApi& previews;
  engine::EffectApi& effects;
  engine::TransformApi& transforms;
};

// Edits one scene: its fixtures, the effect mix of each and its colour scheme, shown as live
// strips; an edit of the active scene plays at once. Every edit, also one that waits for the
// engine, runs through one queue, applied in order to the record as it then stands.
class SceneEditor : public QWidget, public EditorActions<SceneEditor> {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.scene_editor";
  static constexpr const char* kNotLive = "Scene is not live, activate it to make it live.";
  static constexpr const char* kAddFixtures = "Add fixtures.";

  struct Params {
    std::int64_t sceneId = 0;
    engine::Scene scene;
    std::optional<std::int64_t> activeSceneId{};
    FixtureMap fixtures{};
    std::function<void(const engine::Scene&, bool dirty)> onSceneUpdated{};
  };

  SceneEditor(SceneEditorEngine engine, Params params, QWidget* parent = nullptr);
  ~SceneEditor() override;

  // The page's new inputs: another scene id starts over, the same one takes a new name only.
  void setParams(Params params);

  const engine::Scene& scene() const { return editor_->record(); }
  Editor<engine::Scene>& editor() { return *editor_; }
  std::optional<QString> selectedFixtureId() const { return selected_; }
  std::vector<engine::Fixture> listedFixtures() const;

  void selectFixture(std::optional<QString> id);
  void addFixtures(std::vector<engine::Fixture> fixtures);
  void removeFixture(const engine::Fixture& fixture);
  void updateFixtureEffectMix(const QString& fixtureId, engine::EffectMix mix);
  void updateColorScheme(const engine::EffectColorScheme& scheme);

  QLabel* infoBar() const { return infoBar_; }
  QStackedWidget* previewStack() const { return previewStack_; }
  QLabel* addFixturesHint() const { return addFixturesHint_; }
  ScenePreview* scenePreview() const { return scenePreview_; }
  PreviewFixture* fixturePreview() const { return fixturePreview_; }
  EffectMixSetup* effectMixSetup() const { return setup_; }
  EffectMixPane* effectMixPane() const { return effectMixPane_; }
  TitlePane* titlePane() const { return titlePane_; }
  ColorSchemePane* colorSchemePane() const { return colorSchemePane_; }
  FixturePane* fixturePane() const { return fixturePane_; }
  QWidget* previewArea() const { return previewArea_; }
  PendingReports& pendingReports() { return *reports_; }

 private:
  // One step of the edit queue: the next record from the current one, none to change nothing.
  using Step = std::function<QCoro::Task<std::optional<engine::Scene>>(engine::Scene current)>;

  void buildPreviewArea();
  QWidget* buildEditPane();
  void enqueue(Step step);
  QCoro::Task<> drain();
  void updateScene(engine::Scene scene);
  void onEditorChange(EditorChange change, const engine::Scene& record);
  void playIfActive(const engine::Scene& scene);
  QCoro::Task<bool> askToSaveScene();
  void loadFixtureEffectMix(const QString& fixtureId);
  QCoro::Task<> loadLibraryCopy(QString fixtureId, QString mixId);
  void openAddFixtureDialog();
  void showEffectMixSetup();
  void showEffectMixPane(const engine::Scene& scene, const engine::EffectMix& mix);
  void rebuild();

  SceneEditorEngine engine_;
  Params params_;
  PendingReports* reports_;
  ToolPanelController toolPanels_;
  std::unique_ptr<Editor<engine::Scene>> editor_;
  std::optional<QString> selected_;
  std::deque<Step> queue_;
  bool draining_ = false;
  // Counts the scenes handed in: a queue answer for an earlier one is dropped.
  std::uint64_t generation_ = 0;

  QWidget* previewArea_;
  QLabel* infoBar_;
  QStackedWidget* previewStack_;
  QLabel* addFixturesHint_;
  ScenePreview* scenePreview_;
  QWidget* setupArea_;
  EffectMixSetup* setup_ = nullptr;
  // The fixture the setup or the effect mix pane was made for.
  QString setupFixture_;
  EffectMixPane* effectMixPane_ = nullptr;
  QString paneFixture_;
  PreviewFixture* fixturePreview_ = nullptr;
  QWidget* fixturePreviewHolder_;
  TitlePane* titlePane_;
  ColorSchemePane* colorSchemePane_;
  FixturePane* fixturePane_;
  QWidget* effectMixArea_;
};

}  // namespace glowmere
