/*
 * Runs the scene editing page, with previews on the left and editing panes on the right. The
 * Editor object holds the record. An edit of the fixtures, mixes or colour scheme becomes a step
 * in queue_, drain() runs the steps one after another, and updateScene() plays the result if the
 * scene is active and hands it to the editor. The editor's listener, onEditorChange(), then tells
 * the page and calls rebuild(), which brings the panes in line with the record and the selection.
 * Another scene raises generation_, so results of steps begun for the earlier one are dropped.
 */
#include "pages/scene_editor/scene_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "bridge/listener_failure.h"
#include "editors/preview_fixture.h"
#include "logging/logger.h"
#include "pages/common/unawaited_task.h"
#include "pages/editing_pattern/navigation_lookup.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/editing_pattern/title_pane_params.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"
#include "pages/scene_editor/add_fixture_dialog.h"
#include "pages/scene_editor/color_scheme_pane.h"
#include "pages/scene_editor/effect_mix_setup.h"
#include "pages/scene_editor/fixture_pane.h"
#include "pages/scene_editor/scene_fixtures.h"
#include "pages/scene_editor/scene_preview.h"
#include "pages/scene_editor/window_height_share.h"

namespace glowmere {

namespace {

constexpr QRgb kInfoBarColor = 0xFF607D8B;
constexpr int kEditPaneWidth = 300;
constexpr double kDialogHeightShare = 0.8;

void unawaitedInEditor(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(SceneEditor::kLoggerName), QString::fromUtf8(operation));
}

// The preview area reports taps, which hide the open tool pane.
class TapArea : public QWidget {
 public:
  explicit TapArea(std::function<void()> onTap) : onTap_(std::move(onTap)) {}

 protected:
  // Qt passes a mouse event that a child ignores up to its parent, so releases over such children
  // of the preview area count as taps too.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The scene is taken by value so that it lives in the coroutine's frame until the engine has
// answered.
QCoro::Task<> writeScene(engine::SceneApi& scenes, engine::Scene scene) {
  co_await scenes.qxrootApiSceneSceneWrite(scene);
}

// Hides a widget of the editor and deletes it later: it may be the one whose callback led here.
void retire(QWidget* widget) {
  widget->hide();
  widget->deleteLater();
}

// Don't Save: the engine plays the stored scene again, without the unsaved edits.
QCoro::Task<> reloadStored(engine::SceneApi& scenes, std::int64_t id) {
  const engine::Scene stored = co_await scenes.qxrootApiSceneSceneRead(id);
  // The load is started but not awaited: this task ends once the stored scene has been read. If
  // the read throws, no load is started.
  unawaitedInEditor(scenes.qxrootApiSceneSceneLoad(stored), "Loading the stored scene");
}

}  // namespace

SceneEditor::SceneEditor(SceneEditorEngine engine, Params params, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)), reports_(new PendingReports(this)) {
  // The write rule captures the address of the scene interface, not the editor widget, so a write
  // under way does not depend on this object.
  editor_ = std::make_unique<Editor<engine::Scene>>(
      params_.scene,
      EditorRules<engine::Scene>{
          .write = [scenes = &engine_.scenes](
                       engine::Scene scene) { return writeScene(*scenes, std::move(scene)); },
          .name = [](const engine::Scene& scene) { return scene.name(); },
          .withName = [](const engine::Scene& scene,
                         const QString& name) { return scene.copyWith({.name = name}); }},
      navigationLookupOf(this), [this] { return askToSaveScene(); }, reports_);
  editor_->setListener(
      [this](EditorChange change, const engine::Scene& record) { onEditorChange(change, record); });

  // The order matters: the edit pane's colour scheme pane is given previewArea_, which must exist
  // by then, and rebuild() at the end touches the widgets of both halves.
  buildPreviewArea();
  QWidget* editPane = buildEditPane();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(previewArea_, 1);
  row->addWidget(editPane);
  rebuild();
}

// The left area: the live-state bar over the stack of the hint, the scene, the setup and the
// selected fixture's preview.
void SceneEditor::buildPreviewArea() {
  // With nothing selected a tap leaves the tool panels alone, so one opened from the colour scheme
  // pane stays open over the scene preview.
  previewArea_ = new TapArea([this] {
    if (selected_) toolPanels_.hide();
  });
  previewArea_->setObjectName(QStringLiteral("previewArea"));
  previewArea_->setAutoFillBackground(true);
  QPalette black = previewArea_->palette();
  black.setColor(QPalette::Window, Qt::black);
  previewArea_->setPalette(black);
  infoBar_ = new QLabel(QString::fromUtf8(kNotLive));
  infoBar_->setAlignment(Qt::AlignCenter);
  // The mask drops the alpha byte, and the number is written as six hex digits padded with zeros:
  // 0xFF607D8B becomes #607d8b.
  infoBar_->setStyleSheet(QStringLiteral("background-color: #%1; border-radius: 4px; padding: 4px;")
                              .arg(kInfoBarColor & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  previewStack_ = new QStackedWidget();
  addFixturesHint_ = new QLabel(QString::fromUtf8(kAddFixtures));
  addFixturesHint_->setAlignment(Qt::AlignCenter);
  scenePreview_ =
      new ScenePreview(engine_.previews, {.scene = params_.scene,
                                          .fixtures = {},
                                          .onSelect = [this](const QString& id) { selectFixture(id); },
                                          .onLoad = [this](const QString& id) { loadFixtureEffectMix(id); }});
  setupArea_ = new QWidget();
  auto* setupColumn = new QVBoxLayout(setupArea_);
  setupColumn->setContentsMargins(0, 0, 0, 0);
  fixturePreviewHolder_ = new QWidget();
  auto* holder = new QVBoxLayout(fixturePreviewHolder_);
  holder->setContentsMargins(0, 0, 0, 0);
  previewStack_->addWidget(addFixturesHint_);
  previewStack_->addWidget(scenePreview_);
  previewStack_->addWidget(setupArea_);
  previewStack_->addWidget(fixturePreviewHolder_);
  auto* previewColumn = new QVBoxLayout(previewArea_);
  previewColumn->addWidget(infoBar_);
  previewColumn->addWidget(previewStack_, 1);
}

// The right pane: the title, the colour scheme, the fixtures and the selected fixture's mix.
QWidget* SceneEditor::buildEditPane() {
  auto* editPane = new QWidget();
  editPane->setFixedWidth(kEditPaneWidth);
  titlePane_ = new TitlePane({});
  colorSchemePane_ = new ColorSchemePane(
      engine_.colors, params_.scene.colorScheme(),
      [this](const engine::EffectColorScheme& scheme) { updateColorScheme(scheme); }, previewArea_,
      toolPanels_);
  fixturePane_ = new FixturePane({});
  effectMixArea_ = new QWidget();
  auto* effectMixColumn = new QVBoxLayout(effectMixArea_);
  effectMixColumn->setContentsMargins(0, 0, 0, 0);
  auto* editColumn = new QVBoxLayout(editPane);
  editColumn->setContentsMargins(0, 0, 0, 0);
  editColumn->addWidget(titlePane_);
  editColumn->addWidget(colorSchemePane_);
  editColumn->addWidget(fixturePane_);
  editColumn->addWidget(effectMixArea_, 1);
  return editPane;
}

SceneEditor::~SceneEditor() {
  // The child widgets are deleted only in the base destructor, after toolPanels_ itself is gone,
  // so the panels are hidden while the controller and the widgets both still exist.
  toolPanels_.hide();
  // A QPointer to this editor is cleared only in the base destructors. Until then the raised
  // generation is what stops a waiting drain() from using the editor.
  ++generation_;
  queue_.clear();
  editor_.reset();
}

void SceneEditor::setParams(Params params) {
  const bool anotherScene = params.sceneId != params_.sceneId;
  params_ = std::move(params);
  if (anotherScene) {
    // This runs on a later turn of the event loop, after the new scene has been handed in and
    // shown. With this object as context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] { toolPanels_.hide(); });
    // These resets belong together. A drain() waiting in generation 4 finds 5 when it resumes and
    // returns without touching draining_. The flag is therefore cleared here, or no step of the
    // new scene would ever run.
    ++generation_;
    queue_.clear();
    draining_ = false;
    selected_.reset();
  }
  // The rebuild after this is needed even when the record stays the same, since the known fixtures
  // or the active scene id may have changed.
  editor_->handIn(params_.scene, anotherScene);
  rebuild();
}

std::vector<engine::Fixture> SceneEditor::listedFixtures() const {
  return sceneFixtures(editor_->record(), params_.fixtures);
}

void SceneEditor::selectFixture(std::optional<QString> id) {
  selected_ = std::move(id);
  rebuild();
}

// Queues a step and starts the loop if none is running. QCoro tasks start at once, so on an idle
// queue a step that never waits, such as a colour scheme change, is applied before this returns.
void SceneEditor::enqueue(Step step) {
  queue_.push_back(std::move(step));
  unawaitedInEditor(drain(), "Editing the scene");
}

QCoro::Task<> SceneEditor::drain() {
  // Only one loop runs at a time. If edit B arrives while A waits for the engine, B's call ends
  // here, and the running loop takes B next, with the record that already holds A's change.
  if (draining_) co_return;
  draining_ = true;
  const QPointer<SceneEditor> self(this);
  const std::uint64_t generation = generation_;
  while (!queue_.empty()) {
    // The step is moved into this frame because its lambda's captures must outlive the wait, while
    // the queue may grow or be cleared in the meantime.
    Step step = std::move(queue_.front());
    queue_.pop_front();
    std::optional<engine::Scene> next;
    std::exception_ptr failure;
    try {
      // The record is read when the step starts, not when it was queued, so each step builds on
      // the results of those before it.
      next = co_await step(editor_->record());
    } catch (...) {
      // The exception is kept instead of handled here, so that the check below comes first and a
      // failure from an earlier scene is not logged. After a logged failure the loop goes on with
      // the next step and the unchanged record.
      failure = std::current_exception();
    }
    // The pointer is tested first, because generation_ may be read only while the editor exists.
    // draining_ is left as it is: it may already belong to a newer loop.
    if (!self || generation != generation_) co_return;
    if (failure) {
      // The step stops before changing the record; the engine error is only logged.
      logging::Logger(QString::fromUtf8(kLoggerName))
          .log(logging::log_levels::kWarning, QStringLiteral("Editing the scene failed."),
               engine::logErrorOf(failure));
    } else if (next) {
      updateScene(std::move(*next));
    }
  }
  draining_ = false;
}

void SceneEditor::updateScene(engine::Scene scene) {
  // Playing comes first because edit() takes the scene by move. The id check inside uses the
  // editor's current record.
  playIfActive(scene);
  editor_->edit(std::move(scene));
}

void SceneEditor::playIfActive(const engine::Scene& scene) {
  if (params_.activeSceneId && editor_->record().id() == *params_.activeSceneId) {
    unawaitedInEditor(engine_.scenes.qxrootApiSceneSceneRun(scene), "Playing the edited scene");
  }
}

void SceneEditor::onEditorChange(EditorChange change, const engine::Scene& record) {
  // A copy: the page may hand in new inputs, this callback included, while it is told.
  const auto onSceneUpdated = params_.onSceneUpdated;
  switch (change) {
    // Nothing is played here, since updateScene() has already done so. An undo does not pass
    // through updateScene() and therefore plays the scene itself.
    case EditorChange::edit:
      if (onSceneUpdated) onSceneUpdated(record, true);
      break;
    case EditorChange::undo:
      // The page and the live output follow the restored scene, as after an edit.
      if (params_.activeSceneId && record.id() == *params_.activeSceneId) {
        unawaitedInEditor(engine_.scenes.qxrootApiSceneSceneRun(record), "Playing the restored scene");
      }
      if (onSceneUpdated) onSceneUpdated(record, true);
      break;
    case EditorChange::save:
      if (onSceneUpdated) {
        // The saved record is reported first and newer edits second, so the page's last word is
        // the unsaved copy. In the other order it would end up with the older scene marked clean.
        onSceneUpdated(record, false);
        // Edits made during the write are still unsaved: the page keeps them as its copy.
        if (editor_->dirty()) onSceneUpdated(editor_->record(), true);
      }
      break;
    // These two do not call onSceneUpdated; only the widgets are refreshed.
    case EditorChange::handIn:
    case EditorChange::rename:
      break;
  }
  rebuild();
}

// Adds all the fixtures in one step and so as one edit. If the engine fails on the second of
// three, the exception discards the scene built so far and the record gains none of them.
void SceneEditor::addFixtures(std::vector<engine::Fixture> fixtures) {
  enqueue([this, fixtures = std::move(fixtures)](
              engine::Scene current) -> QCoro::Task<std::optional<engine::Scene>> {
    engine::SceneApi& scenes = engine_.scenes;
    const std::vector<engine::Fixture> adding = fixtures;
    engine::Scene scene = std::move(current);
    for (const engine::Fixture& fixture : adding) {
      // Each call gets the scene returned by the one before, so the second fixture is added to a
      // scene that already holds the first.
      engine::Scene added = co_await scenes.qxrootApiSceneSceneAddFixture(scene, fixture.id);
      scene = std::move(added);
    }
    co_return scene;
  });
}

void SceneEditor::removeFixture(const engine::Fixture& fixture) {
  // The id is copied because the step may run after the caller's fixture is gone.
  const QString id = fixture.id;
  const QPointer<SceneEditor> self(this);
  engine::SceneApi& scenes = engine_.scenes;
  enqueue([self, &scenes, id](engine::Scene current) -> QCoro::Task<std::optional<engine::Scene>> {
    engine::Scene removed = co_await scenes.qxrootApiSceneSceneRemoveFixture(current, id);
    // The selection is cleared before the new record arrives. Otherwise the rebuild that follows
    // would find a selected fixture without a mix and show the mix setup for a fixture no longer
    // in the scene.
    if (self && self->selected_ == id) self->selectFixture(std::nullopt);
    co_return removed;
  });
}

void SceneEditor::updateFixtureEffectMix(const QString& fixtureId, engine::EffectMix mix) {
  engine::SceneApi& scenes = engine_.scenes;
  enqueue([&scenes, fixtureId,
           mix = std::move(mix)](engine::Scene current) -> QCoro::Task<std::optional<engine::Scene>> {
    engine::Scene updated =
        co_await scenes.qxrootApiSceneSceneUpdateFixtureEffectMix(current, fixtureId, mix);
    co_return updated;
  });
}

void SceneEditor::updateColorScheme(const engine::EffectColorScheme& scheme) {
  // No engine call is needed, yet the change goes through the queue. Copying the present record
  // right away would lose the result of a step still waiting.
  enqueue([scheme](engine::Scene current) -> QCoro::Task<std::optional<engine::Scene>> {
    co_return current.copyWith({.colorScheme = scheme});
  });
}

// The alert's Save saves as the Save button does, so the page hears the scene is stored.
QCoro::Task<bool> SceneEditor::askToSaveScene() {
  engine::SceneApi& scenes = engine_.scenes;
  // The id and the interface are captured instead of the editor, so reloading the stored scene
  // does not need this widget.
  const std::int64_t id = editor_->record().id();
  return askToSave(AlertSave::save, [&scenes, id] { return reloadStored(scenes, id); });
}

// Offers two ways to a mix: a library item, which is read first, or a new one created by the
// engine. Both end in updateFixtureEffectMix(). The callbacks hold a guarded pointer and their own
// copy of the id, as they run after this method has returned.
void SceneEditor::loadFixtureEffectMix(const QString& fixtureId) {
  const QPointer<SceneEditor> self(this);
  showLoadEffectMixDialog(
      this, engine_.mixes,
      [self, fixtureId](const engine::EffectMixItem& item) {
        if (self) unawaitedInEditor(self->loadLibraryCopy(fixtureId, item.id), "Loading an effect mix");
      },
      windowHeightShare(this, kDialogHeightShare),
      [self, fixtureId] {
        if (self)
          self->updateFixtureEffectMix(fixtureId, self->engine_.mixes.qxrootApiEffectMixEffectMixCreate());
      });
}

QCoro::Task<> SceneEditor::loadLibraryCopy(QString fixtureId, QString mixId) {
  const QPointer<SceneEditor> self(this);
  // The read happens outside the queue, so other edits go on meanwhile; only the finished copy is
  // queued.
  engine::EffectMix copy = co_await readLibraryCopy(engine_.mixes, std::move(mixId));
  if (self) self->updateFixtureEffectMix(fixtureId, std::move(copy));
}

void SceneEditor::openAddFixtureDialog() {
  QSet<QString> listed;
  for (const engine::Fixture& fixture : listedFixtures()) listed.insert(fixture.id);
  const QPointer<SceneEditor> self(this);
  scene_editor::showAddFixtureDialog(
      this, engine_.fixtures, std::move(listed),
      [self](std::vector<engine::Fixture> fixtures) {
        if (self) self->addFixtures(std::move(fixtures));
      },
      windowHeightShare(this, kDialogHeightShare));
}

// The setup belongs to one fixture; another selected fixture gets its own.
void SceneEditor::showEffectMixSetup() {
  // Needs a selected fixture, since selected_ is dereferenced unchecked; rebuild() calls this only
  // when there is one. Keeping the setup for the same fixture means a rebuild does not reset it.
  if (setup_ && setupFixture_ == *selected_) return;
  if (setup_) retire(setup_);
  setupFixture_ = *selected_;
  // The id is captured by value, so a choice made here goes to the fixture the setup was made for,
  // whatever is selected by then.
  setup_ = new EffectMixSetup(engine_.mixes, [this, fixtureId = *selected_](const engine::EffectMix& mix) {
    updateFixtureEffectMix(fixtureId, mix);
  });
  setupArea_->layout()->addWidget(setup_);
}

// The pane follows later mixes and colour schemes of the same fixture in place, so a scheme
// change keeps its open layers, panes and waiting edits; another fixture makes a new pane.
void SceneEditor::showEffectMixPane(const engine::Scene& scene, const engine::EffectMix& mix) {
  if (effectMixPane_ && paneFixture_ == *selected_) {
    effectMixPane_->setScheme(scene.colorScheme());
    effectMixPane_->setEffectMix(mix);
    return;
  }
  if (effectMixPane_) retire(effectMixPane_);
  paneFixture_ = *selected_;
  effectMixPane_ = new EffectMixPane(
      {engine_.effects, engine_.colors, engine_.transforms, engine_.mixes},
      {.scheme = scene.colorScheme(),
       .mix = mix,
       .onChanged = [this, fixtureId = *selected_](
                        const engine::EffectMix& changed) { updateFixtureEffectMix(fixtureId, changed); },
       .controller = &toolPanels_,
       .bounds = previewArea_,
       .showHeader = true});
  effectMixArea_->layout()->addWidget(effectMixPane_);
}

// Derives the widgets from the record and the selection. There are three states: nothing selected
// shows the hint or the scene, a fixture without a mix shows the setup, and one with a mix shows
// its strip and the mix pane. When a setup delivers a mix, the next pass moves from the second
// state to the third and retires the setup.
void SceneEditor::rebuild() {
  const engine::Scene& scene = editor_->record();
  const std::vector<engine::Fixture> fixtures = listedFixtures();
  const bool live = params_.activeSceneId && *params_.activeSceneId == params_.sceneId;
  infoBar_->setText(live ? QString() : QString::fromUtf8(kNotLive));
  infoBar_->setStyleSheet(live ? QString()
                               : QStringLiteral("background-color: #%1; border-radius: 4px; padding: 4px;")
                                     .arg(kInfoBarColor & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  titlePane_->setParams(
      titlePaneParams(this, *editor_, QString::fromUtf8(kLoggerName), QStringLiteral("Saving the scene")));
  colorSchemePane_->setColorScheme(scene.colorScheme());
  fixturePane_->setParams({.fixtures = fixtures,
                           .selectedFixtureId = selected_,
                           .onSelect = [this](std::optional<QString> id) { selectFixture(std::move(id)); },
                           .onAdd = [this] { openAddFixtureDialog(); },
                           .onRemove = [this](const engine::Fixture& fixture) { removeFixture(fixture); }});
  // This points into the record's own data, so it must not be used once the editor's record has
  // been replaced.
  const engine::EffectMix* mix = selected_ ? effectMixOf(scene, *selected_) : nullptr;
  if (!selected_) {
    if (fixtures.empty()) {
      previewStack_->setCurrentWidget(addFixturesHint_);
    } else {
      // The scene preview is updated only while it is the page on show. It catches up here when
      // the selection is cleared.
      scenePreview_->setParams({.scene = scene,
                                .fixtures = fixtures,
                                .onSelect = [this](const QString& id) { selectFixture(id); },
                                .onLoad = [this](const QString& id) { loadFixtureEffectMix(id); }});
      previewStack_->setCurrentWidget(scenePreview_);
    }
  } else if (!mix) {
    showEffectMixSetup();
    previewStack_->setCurrentWidget(setupArea_);
  } else {
    const PreviewFixtureParams strip{.colorScheme = scene.colorScheme(), .effectMix = *mix, .height = 20};
    if (!fixturePreview_) {
      fixturePreview_ = new PreviewFixture(engine_.previews, strip);
      fixturePreviewHolder_->layout()->addWidget(fixturePreview_);
    } else {
      fixturePreview_->setParams(strip);
    }
    previewStack_->setCurrentWidget(fixturePreviewHolder_);
  }
  if (!mix && fixturePreview_) {
    // Deleted directly, unlike the setup and the pane: the strip is given no callback into the
    // editor, so it cannot be the widget whose call led here.
    delete fixturePreview_;
    fixturePreview_ = nullptr;
  }
  if (mix) {
    showEffectMixPane(scene, *mix);
  } else if (effectMixPane_) {
    retire(std::exchange(effectMixPane_, nullptr));
  }
  // The setup survives only while a fixture without a mix is selected. The exchange clears the
  // member, so the next such fixture gets a new one.
  if ((mix || !selected_) && setup_) retire(std::exchange(setup_, nullptr));
}

}  // namespace glowmere
