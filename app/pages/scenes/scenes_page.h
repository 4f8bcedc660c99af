#pragma once

#include <QStackedWidget>
#include <QWidget>

#include <functional>

#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/midi_api.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/transform_api.h"
#include "pages/scenes/add_midi_binding_dialog.h"
#include "pages/scenes/scenes_controller.h"

namespace glowmere {

class GroovedSplitter;
class SceneEditor;
class SceneList;

// The engine interfaces the Scenes page takes.
struct ScenesEngine {
  engine::SceneApi& scenes;
  engine::FixtureApi& fixtures;
  engine::MidiApi& midi;
  engine::EffectColorApi& colors;
  engine::EffectMixApi& mixes;
  engine::FixturePreviewApi& previews;
  engine::EffectApi& effects;
  engine::TransformApi& transforms;
};

// The first page: the scene list on the left, the open scene's editor on the right. The page's
// state and operations are its ScenesController; this widget shows them and opens the dialogs.
class ScenesPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSceneListWidth = 200;
  static constexpr int kSceneListMinimumWidth = 150;

  // Opens the dialog that creates a scene, which hands the stored scene to `onCreated`; none
  // given, the create-scene dialog on the page's engine.
  using ShowCreateSceneDialog =
      std::function<void(QWidget* parent, std::function<void(const engine::Scene&)> onCreated)>;

  explicit ScenesPage(ScenesEngine engine, ShowCreateSceneDialog showCreateSceneDialog = {},
                      QWidget* parent = nullptr);

  ScenesController& controller() { return *controller_; }
  SceneList* sceneList() const { return sceneList_; }
  GroovedSplitter* splitter() const { return splitter_; }
  // The editor area: the progress ring while loading, else empty or the open scene's editor.
  QStackedWidget* editorArea() const { return editorArea_; }
  QWidget* loadingView() const { return loadingView_; }
  QWidget* emptyView() const { return emptyView_; }
  // Where the scene editor goes while a scene is open.
  QWidget* editorView() const { return editorView_; }
  // The open scene's editor, none while no scene is open.
  SceneEditor* sceneEditor() const { return sceneEditor_; }

 private:
  void rebuild();
  void showSceneEditor();
  void createScene();
  void renameScene(std::int64_t id);
  void duplicateScene(std::int64_t id);
  void deleteScene(std::int64_t id);

  ScenesEngine engine_;
  ShowCreateSceneDialog showCreateSceneDialog_;
  ScenesController* controller_;
  GroovedSplitter* splitter_;
  SceneList* sceneList_;
  QStackedWidget* editorArea_;
  QWidget* loadingView_;
  QWidget* emptyView_;
  QWidget* editorView_;
  SceneEditor* sceneEditor_ = nullptr;
};

}  // namespace glowmere
