/*
 * Builds the scene column from the params the page hands over, reusing row widgets by scene id
 * across rebuilds. The constructor lays out the header and the scroll area, subscribes to the
 * onboarding step and does the first build. Later params, step changes and locale changes come in
 * by separate paths that share params_ and rowsById_. The callbacks look into params_ when they
 * run, so a kept row reaches the latest ones the page supplied.
 */
#include "pages/scenes/scene_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "pages/common/reorderable_rows.h"
#include "pages/scenes/scene_row.h"

namespace glowmere {

SceneList::SceneList(Params params, MidiBindingEngine engine, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), engine_(engine) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  header->addWidget(new AppSpacer(10, 48));
  title_ = new QLabel();
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  header->addWidget(title_);
  header->addStretch(1);
  add_ = new AppIconButton({});
  add_->setObjectName(QStringLiteral("addScene"));
  header->addWidget(add_);
  column->addLayout(header);

  // ReorderableRows speaks in indexes while the page wants ids for a selection. The index is
  // translated at press time, which works because rebuildRows hands over the rows in the order of
  // params_.scenes.
  rows_ = new ReorderableRows({[this](int from, int to) { params_.onReorder(from, to); },
                               [this](int index) { params_.onSelect(idAt(index)); }});
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  rows_->setAutoFillBackground(false);
  scroll->setWidget(rows_);
  column->addWidget(scroll, 1);

  // A new step can change both glows but not which scenes are listed, so the rows are updated in
  // place instead of being rebuilt.
  stepSubscription_ = currentOnboardingStep.listen([this](const auto&) {
    rebuildAddButton();
    showPlayGlow();
  });
  title_->setText(AppLocalizations::of(*this).scene(2));
  rebuildAddButton();
  rebuildRows();
}

void SceneList::setParams(Params params) {
  params_ = std::move(params);
  rebuildAddButton();
  rebuildRows();
}

SceneRow* SceneList::row(std::int64_t id) const {
  const auto found = rowsById_.find(id);
  return found == rowsById_.end() ? nullptr : found->second;
}

// Follows params_.scenes, since the map sorts by id: scenes 7 and 3 come back as 7, 3 although the
// map holds 3 first.
std::vector<SceneRow*> SceneList::rows() const {
  std::vector<SceneRow*> ordered;
  for (const engine::SceneItem& scene : params_.scenes) ordered.push_back(row(scene.id));
  return ordered;
}

// An index outside the list makes at() throw; a negative one does too, as the cast turns it into a
// huge unsigned value.
std::int64_t SceneList::idAt(int index) const {
  return params_.scenes.at(static_cast<std::size_t>(index)).id;
}

void SceneList::rebuildAddButton() {
  const std::optional<OnboardingStep>& step = currentOnboardingStep.value();
  // No current step counts like the scene step. Any stored scene ends the glow, whatever the step.
  const bool asksForScene = !step || *step == OnboardingStep::scene;
  add_->setParams({.icon = new AppIcon({AppIcons::add}),
                   .onTap = [this] { params_.onCreate(); },
                   .glow = params_.scenes.empty() && asksForScene});
}

// An empty step differs from effectMix, so a lone inactive scene also glows when no step is set.
bool SceneList::playGlows() const {
  // The one scene waiting to be played is pointed at, except while the tutorial asks for an
  // effect mix: that step points at the load offer alone.
  return params_.scenes.size() == 1 && !params_.activeSceneId &&
         currentOnboardingStep.value() != OnboardingStep::effectMix;
}

void SceneList::showPlayGlow() {
  for (const auto& [id, sceneRow] : rowsById_) {
    // Starting from the row's own params keeps its name, selection and active mark; the glow alone
    // is replaced.
    SceneRow::Params rowParams = sceneRow->params();
    rowParams.glow = playGlows();
    sceneRow->setParams(std::move(rowParams));
  }
}

SceneRow* SceneList::makeRow(const engine::SceneItem& scene) {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  // The callbacks outlive this call and the scene reference, which points into a list that
  // setParams replaces, so they capture a copy of the id.
  const std::int64_t id = scene.id;
  return new SceneRow(
      {scene}, {texts.rename(), texts.duplicate(), texts.delete_(), texts.addMidiBinding()},
      {[this, id] { params_.onActivate(id); }, [this, id] { params_.onRename(id); },
       [this, id] { params_.onDuplicate(id); }, [this, id] { params_.onDelete(id); },
       [this, id] { showAddMidiBindingDialog(engine::MidiAction::activateScene(id), this, engine_); }});
}

// Rows still needed move from rowsById_ to kept, and whatever stays behind is removed. With rows
// 1, 2, 3 and scenes 3, 1, 4, rows 3 and 1 are reused, 4 is made and 2 goes. Scene ids must be
// unique, as the map holds one row for each.
void SceneList::rebuildRows() {
  // Rows are kept by scene id, so a row keeps its widgets while the list around it changes.
  std::map<std::int64_t, SceneRow*> kept;
  std::vector<QWidget*> ordered;
  const bool glow = playGlows();
  for (const engine::SceneItem& scene : params_.scenes) {
    auto found = rowsById_.find(scene.id);
    SceneRow* sceneRow = nullptr;
    if (found != rowsById_.end()) {
      sceneRow = found->second;
      rowsById_.erase(found);
    } else {
      sceneRow = makeRow(scene);
    }
    // Reused rows need this as much as new ones, because name, selection and active mark may have
    // changed. An empty selected or active id equals no scene's id.
    sceneRow->setParams(
        {scene, scene.id == params_.selectedSceneId, scene.id == params_.activeSceneId, glow});
    kept.emplace(scene.id, sceneRow);
    ordered.push_back(sceneRow);
  }
  std::vector<SceneRow*> gone;
  for (const auto& [id, sceneRow] : rowsById_) gone.push_back(sceneRow);
  rowsById_ = std::move(kept);
  rows_->setRows(ordered);
  // A row may be the one whose press led here: it goes once the press is over.
  for (SceneRow* sceneRow : gone) {
    // deleteLater leaves the widget alive until the event loop gets to it, so it is hidden at
    // once.
    sceneRow->hide();
    sceneRow->deleteLater();
  }
}

void SceneList::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange) return;
  title_->setText(AppLocalizations::of(*this).scene(2));
  // The menus hold their labels: the rows are made again in the new language.
  std::vector<SceneRow*> old;
  for (const auto& [id, sceneRow] : rowsById_) old.push_back(sceneRow);
  // Emptied before the rebuild, so that rebuildRows finds nothing to reuse and makes each row with
  // the new texts.
  rowsById_.clear();
  rebuildRows();
  for (SceneRow* sceneRow : old) {
    sceneRow->hide();
    sceneRow->deleteLater();
  }
}

void SceneList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppTheme::backgroundColor));
}

}  // namespace glowmere
