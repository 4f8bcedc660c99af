/*
 * Collects a scene's name, colour scheme and fixtures on three stacked pages, then creates the
 * scene through the engine. The constructor builds the pages, sets their texts and starts two
 * independent reads, whose answers fill the lists whichever page is shown. User input changes the
 * members first; the Next buttons then get callbacks that stay empty until their stage has what it
 * needs. startFinish lets one finish run at a time, and finish keeps the created scene, so a
 * failed try can be repeated. After a co_await the coroutines check that the dialog still exists
 * before they touch it.
 */
#include "pages/scenes/create_scene_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "editors/color_scheme_preview.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/common/unawaited_task.h"
#include "pages/scenes/scenes_controller.h"

namespace glowmere {

namespace {

void unawaitedInDialog(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(ScenesController::kLoggerName),
               QString::fromUtf8(operation));
}

// A list whose rows stand at the top, scrolling without a frame on the dialog's own background.
QScrollArea* listColumn(QVBoxLayout*& rows) {
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // The stretch stays the last item and pushes the rows up, so callers insert their rows before
  // it, at count() - 1.
  rows->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

// The pages are made in the order of CreateSceneStage, because the stage's number indexes both
// pages_ and stages_. The texts follow once all three exist, as showTexts touches each of them,
// and the reads start last, when the lists they fill are there.
CreateSceneDialog::CreateSceneDialog(CreateSceneEngine engine, OnCreated onCreated, QWidget* parent)
    : QWidget(parent), engine_(engine), onCreated_(std::move(onCreated)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  stages_ = new QStackedWidget;
  column->addWidget(stages_);

  StagePage name = makeStage();
  nameField_ = new AppTextBox(
      {.autofocus = true,
       .onChanged = [this](const QString& text) { nameChanged(text); },
       // Once the key press is over: the Enter goes on up to the dialog, which would press the
       // next stage's button as well.
       .onSubmitted =
           [this](const QString&) { QTimer::singleShot(0, this, [this] { moveToColorScheme(); }); }});
  name.content->addWidget(nameField_);
  name.content->addStretch(1);
  pages_.push_back(name);

  StagePage schemes = makeStage();
  schemes.content->addWidget(listColumn(schemeList_), 1);
  pages_.push_back(schemes);

  StagePage fixtures = makeStage();
  fixtures.content->addWidget(listColumn(fixtureList_), 1);
  pages_.push_back(fixtures);

  showTexts();
  unawaitedInDialog(loadColorSchemes(), "Reading the colour schemes");
  unawaitedInDialog(loadFixtures(), "Reading the fixtures");
}

// Builds the frame the stages share and adds it to stages_; the caller fills content and pushes
// the result to pages_. The buttons stay without text or callback until showTexts runs.
CreateSceneDialog::StagePage CreateSceneDialog::makeStage() {
  StagePage stage;
  stage.page = new QWidget;
  auto* column = new QVBoxLayout(stage.page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  stage.title = new QLabel;
  stage.title->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(stage.title);
  column->addSpacing(kTitleGap);
  stage.content = new QVBoxLayout;
  column->addLayout(stage.content, 1);
  stage.cancel = new AppButton({QString(), {}, AppButtonStyle::secondary});
  stage.primary = new AppButton({QString(), {}, AppButtonStyle::primary});
  column->addWidget(new DialogButtons({stage.cancel, AppSpacer::w4(), stage.primary}));
  stages_->addWidget(stage.page);
  return stage;
}

QLabel* CreateSceneDialog::title() const {
  return pages_.at(static_cast<std::size_t>(stage_)).title;
}

AppButton* CreateSceneDialog::primaryButton() const {
  return pages_.at(static_cast<std::size_t>(stage_)).primary;
}

void CreateSceneDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // showTexts indexes the pages directly, so a locale change that arrives before there are any is
  // left to the constructor's own call.
  if (event->type() == QEvent::LocaleChange && !pages_.empty()) showTexts();
}

void CreateSceneDialog::showTexts() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  pages_[0].title->setText(texts.add() + QLatin1Char(' ') + texts.scene(1));
  pages_[1].title->setText(texts.selectColorSchemeToLoad());
  pages_[2].title->setText(texts.fixture(2));
  for (const StagePage& stage : pages_) {
    stage.cancel->setParams(
        {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
  }
  // The cast is unchecked: nameField_ has to stay a box whose inner field is a QLineEdit.
  static_cast<QLineEdit*>(nameField_->field())->setPlaceholderText(texts.enterSceneName());
  showPrimaryButtons();
}

// Has to run after each change to name_ or selectedColorScheme_, since the callbacks are chosen
// here and not at the press. An empty function stands for a step that is not ready.
void CreateSceneDialog::showPrimaryButtons() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  std::function<void()> toColorScheme;
  if (!name_.isEmpty()) toColorScheme = [this] { moveToColorScheme(); };
  pages_[0].primary->setParams({texts.next(), toColorScheme, AppButtonStyle::primary});
  std::function<void()> toFixtures;
  if (selectedColorScheme_) toFixtures = [this] { moveToFixtures(); };
  pages_[1].primary->setParams({texts.next(), toFixtures, AppButtonStyle::primary});
  pages_[2].primary->setParams({texts.create(), [this] { startFinish(); }, AppButtonStyle::primary});
}

QCoro::Task<> CreateSceneDialog::loadColorSchemes() {
  QPointer<CreateSceneDialog> self(this);
  std::vector<engine::EffectColorScheme> schemes =
      co_await engine_.colors.qxrootApiEffectColorEffectColorSchemeReadAll();
  if (!self) co_return;
  colorSchemes_ = std::move(schemes);
  // Set for an empty answer as well, which tells an empty library from one still being read.
  colorSchemesRead_ = true;
  // The first scheme is preselected, so the second stage can be passed without a tap. An empty
  // library leaves nothing selected, and moveToFixtures then goes no further.
  if (!selectedColorScheme_ && !colorSchemes_.empty()) selectedColorScheme_ = colorSchemes_.front();
  showColorSchemes();
  showPrimaryButtons();
}

QCoro::Task<> CreateSceneDialog::loadFixtures() {
  QPointer<CreateSceneDialog> self(this);
  std::vector<engine::Fixture> fixtures = co_await engine_.fixtures.qxrootApiFixtureFixtureAll();
  if (!self) co_return;
  // No co_await stands between refilling the rows and rebuilding the boxes, so no old box can
  // report a tick for a new row.
  fixtureRows_.clear();
  for (engine::Fixture& fixture : fixtures) fixtureRows_.push_back({std::move(fixture), true});
  showFixtures();
}

void CreateSceneDialog::nameChanged(const QString& name) {
  name_ = name;
  showPrimaryButtons();
}

void CreateSceneDialog::moveToColorScheme() {
  // Enter in the name field comes here too; a scene needs a name.
  if (stage_ != CreateSceneStage::name || name_.isEmpty()) return;
  setStage(CreateSceneStage::colorScheme);
}

void CreateSceneDialog::moveToFixtures() {
  if (stage_ != CreateSceneStage::colorScheme || !selectedColorScheme_) return;
  setStage(CreateSceneStage::fixtures);
}

void CreateSceneDialog::setStage(CreateSceneStage stage) {
  stage_ = stage;
  stages_->setCurrentIndex(static_cast<int>(stage));
  // The focus leaves with the page it was on; kept inside the dialog, Enter reaches the new
  // stage's primary button.
  setFocus();
}

void CreateSceneDialog::selectColorScheme(std::size_t index) {
  // The selection is a copy, so it does not depend on the scheme's place in colorSchemes_.
  selectedColorScheme_ = colorSchemes_.at(index);
  // The tapped row is still handling its press: the rows change in place.
  for (std::size_t index = 0; index < schemeRows_.size(); ++index) {
    schemeRows_[index]->setParams(schemeRowParams(index));
  }
  showPrimaryButtons();
}

AppListTile::Params CreateSceneDialog::schemeRowParams(std::size_t index) {
  const engine::EffectColorScheme& scheme = colorSchemes_[index];
  return {.title = scheme.name(),
          .onTap = [this, index] { selectColorScheme(index); },
          .selected = selectedColorScheme_ && selectedColorScheme_->id() == scheme.id(),
          .leading = schemePreviews_[index]};
}

void CreateSceneDialog::showColorSchemes() {
  for (AppListTile* row : schemeRows_) delete row;
  schemeRows_.clear();
  schemePreviews_.clear();
  for (std::size_t index = 0; index < colorSchemes_.size(); ++index) {
    // The preview is stored first, because schemeRowParams reads schemePreviews_ at the same
    // index.
    schemePreviews_.push_back(new ColorSchemePreview(colorSchemes_[index]));
    auto* row = new AppListTile(schemeRowParams(index));
    // With two rows and the stretch, count() is 3, so the third row goes in at 2, just above the
    // stretch.
    schemeList_->insertWidget(schemeList_->count() - 1, row);
    schemeRows_.push_back(row);
  }
}

void CreateSceneDialog::showFixtures() {
  for (AppCheckbox* box : fixtureBoxes_) delete box;
  fixtureBoxes_.clear();
  for (std::size_t index = 0; index < fixtureRows_.size(); ++index) {
    // A tick is written straight into fixtureRows_, which is what finish reads; the box is found
    // again by its index, so rows and boxes must keep the same order.
    auto* box = new AppCheckbox({fixtureRows_[index].checked, CheckboxSize::regular,
                                 [this, index](bool checked) { fixtureRows_[index].checked = checked; },
                                 plainLabel(fixtureRows_[index].fixture.name)});
    fixtureList_->insertWidget(fixtureList_->count() - 1, box);
    fixtureBoxes_.push_back(box);
  }
}

void CreateSceneDialog::startFinish() {
  // The scheme test covers the dereference in finish. finishing_ is cleared only after a failure;
  // after a success it stays set while the dialog closes.
  if (finishing_ || !selectedColorScheme_) return;
  finishing_ = true;
  unawaitedInDialog(finish(), "Creating a scene");
}

QCoro::Task<> CreateSceneDialog::finish() {
  QPointer<CreateSceneDialog> self(this);
  // The engine outlives the dialog; the rows may change while the calls run.
  engine::SceneApi& scenes = engine_.scenes;
  // Taken before the first co_await, so a tick changed during the calls counts only for a later
  // try.
  std::vector<QString> fixtureIds;
  for (const FixtureItem& row : fixtureRows_) {
    if (row.checked) fixtureIds.push_back(row.fixture.id);
  }
  std::exception_ptr failure;
  try {
    if (!created_) {
      engine::Scene fresh = co_await scenes.qxrootApiSceneSceneCreate(name_, *selectedColorScheme_);
      if (!self) co_return;
      created_ = fresh;
      // The engine answers the new scene without storing it; stored now, it stays stored whatever
      // fails next, and a retry goes on with it instead of creating another.
      co_await scenes.qxrootApiSceneSceneWrite(fresh);
      if (!self) co_return;
    }
    // Each try starts from the scene as created, so no fixture is added twice: if the third of
    // four fails, the next press adds all four to a new copy.
    engine::Scene scene = *created_;
    for (const QString& id : fixtureIds) {
      scene = co_await scenes.qxrootApiSceneSceneAddFixture(scene, id);
      if (!self) co_return;
    }
    // The fixtures were added to the local copy; this write stores them together, and with none
    // ticked it stores the scene as created.
    co_await scenes.qxrootApiSceneSceneWrite(scene);
    if (!self) co_return;
    if (onCreated_) onCreated_(scene);
    AppDialog::closeWith(this);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The dialog stays on the fixtures stage; Create may be pressed again.
  if (self) finishing_ = false;
  // Rethrown so that the failure reaches the runner of the task, even when the dialog is gone.
  // finishing_ has to be reset before this, as nothing after it runs.
  std::rethrow_exception(failure);
}

CreateSceneDialog* showCreateSceneDialog(QWidget* parent, CreateSceneEngine engine,
                                         CreateSceneDialog::OnCreated onCreated) {
  auto* dialog = new CreateSceneDialog(engine, std::move(onCreated));
  openAppDialog(parent, dialog,
                DialogOptions{.height = CreateSceneDialog::kHeight, .width = CreateSceneDialog::kWidth});
  return dialog;
}

}  // namespace glowmere
