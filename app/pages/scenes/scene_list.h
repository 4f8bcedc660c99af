#pragma once

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "bridge/api/scene.h"
#include "kit/data/value_notifier.h"
#include "onboarding/onboarding_step.h"
#include "pages/scenes/add_midi_binding_dialog.h"

namespace glowmere {

class AppIconButton;
class ReorderableRows;
class SceneRow;

// The left area of the Scenes page: a header with the title and the add button, and one row per
// stored scene. It keeps no state of its own: every action goes to the page through a callback,
// and the page hands the list new params. Only "Add MIDI Binding" is handled here, by its dialog.
// The add button and the play button of a lone scene waiting to be played glow to point a newcomer
// at them, each except at the tutorial steps that ask for another control.
class SceneList : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::vector<engine::SceneItem> scenes;
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onCreate;
    std::function<void(std::int64_t id)> onRename;
    std::function<void(std::int64_t id)> onDuplicate;
    std::function<void(std::int64_t id)> onDelete;
    std::function<void(std::int64_t id)> onSelect;
    std::function<void(std::int64_t id)> onActivate;
    std::optional<std::int64_t> selectedSceneId;
    std::optional<std::int64_t> activeSceneId;
  };

  SceneList(Params params, MidiBindingEngine engine, QWidget* parent = nullptr);
  void setParams(Params params);

  AppIconButton* addButton() const { return add_; }
  QLabel* title() const { return title_; }
  // The row of a scene, none when the list has no such scene.
  SceneRow* row(std::int64_t id) const;
  std::vector<SceneRow*> rows() const;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildAddButton();
  void rebuildRows();
  bool playGlows() const;
  void showPlayGlow();
  SceneRow* makeRow(const engine::SceneItem& scene);
  std::int64_t idAt(int index) const;

  Params params_;
  MidiBindingEngine engine_;
  QLabel* title_;
  AppIconButton* add_;
  ReorderableRows* rows_;
  std::map<std::int64_t, SceneRow*> rowsById_;
  ValueNotifier<std::optional<OnboardingStep>>::Subscription stepSubscription_;
};

}  // namespace glowmere
