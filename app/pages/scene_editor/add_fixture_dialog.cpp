/*
 * Lists the fixtures that the scene does not hold yet as checkbox rows and hands the checked ones
 * to the caller. The constructor lays out the controls and starts readFixtures unawaited, so until
 * the read returns the list is empty and Add has no action. After that items_ and rows_ run in the
 * same order, and each tick is stored in items_ before updateButtonState looks at it.
 */
#include "pages/scene_editor/add_fixture_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/common/unawaited_task.h"
#include "pages/scene_editor/list_column.h"
#include "pages/scene_editor/scene_editor_logger.h"

namespace glowmere::scene_editor {

namespace {}  // namespace

AddFixtureDialog::AddFixtureDialog(engine::FixtureApi& fixtures, QSet<QString> inScene, OnAdd onAdd,
                                   QWidget* parent)
    : QWidget(parent),
      fixtures_(fixtures),
      inScene_(std::move(inScene)),
      onAdd_(std::move(onAdd)),
      add_(new AppButton({{}, {}, AppButtonStyle::primary})),
      cancel_(new AppButton({{}, [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary})) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  auto* title = new QLabel();
  title->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title);

  const ListColumn list = makeListColumn();
  list_ = list.rows;
  column->addWidget(list.area, 1);

  column->addWidget(new DialogButtons({cancel_, AppSpacer::w4(), add_}));
  const auto showTexts = [this, title] {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    title->setText(texts.add() + QLatin1Char(' ') + texts.fixture(2));
    cancel_->setParams(
        {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
    // Add takes its label and its action in one call, so a new language goes through
    // updateButtonState too.
    updateButtonState();
  };
  // Both buttons were made without a label, so this first call names them before any locale
  // change.
  showTexts();
  textsFollowLocale(this, showTexts);
  runUnawaited(readFixtures(), QString::fromUtf8(kSceneEditorLoggerName),
               QStringLiteral("Reading the fixtures"));
}

QCoro::Task<> AddFixtureDialog::readFixtures() {
  const QPointer<AddFixtureDialog> self(this);
  const std::vector<engine::Fixture> all = co_await fixtures_.qxrootApiFixtureFixtureAll();
  // The dialog may be closed during the read; after that no member may be touched.
  if (!self) co_return;
  for (const engine::Fixture& fixture : all) {
    if (!inScene_.contains(fixture.id)) items_.push_back({fixture, true});
  }
  // Each handler keeps an index into items_, so the list must be complete here and keep its order
  // afterwards, or a row would tick another fixture.
  for (std::size_t index = 0; index < items_.size(); ++index) {
    auto* row = new AppCheckbox({.value = true,
                                 .size = CheckboxSize::regular,
                                 .onChanged =
                                     [this, index](bool checked) {
                                       items_[index].checked = checked;
                                       updateButtonState();
                                     },
                                 .label = plainLabel(items_[index].fixture.name)});
    // With only the stretch in the layout count() is 1, so the first row goes in at 0, the next at
    // 1, and the stretch stays last.
    list_->insertWidget(list_->count() - 1, row);
    rows_.push_back(row);
  }
  updateButtonState();
}

void AddFixtureDialog::updateButtonState() {
  addEnabled_ =
      std::any_of(items_.begin(), items_.end(), [](const FixtureItem& item) { return item.checked; });
  // Left empty when nothing is checked, which includes an empty list, so the button cannot hand
  // over an empty selection.
  std::function<void()> add;
  if (addEnabled_) add = [this] { addFixtureDevices(); };
  add_->setParams({AppLocalizations::of(*this).add(), std::move(add), AppButtonStyle::primary});
}

void AddFixtureDialog::addFixtureDevices() {
  std::vector<engine::Fixture> checked;
  for (const FixtureItem& item : items_) {
    if (item.checked) checked.push_back(item.fixture);
  }
  // The caller's work goes on after the dialog has closed.
  const OnAdd onAdd = onAdd_;
  // From here on only the locals onAdd and checked are used, so the last step holds even if
  // closing deletes the dialog.
  AppDialog::closeWith(this);
  onAdd(std::move(checked));
}

AppDialog* showAddFixtureDialog(QWidget* context, engine::FixtureApi& fixtures, QSet<QString> inScene,
                                AddFixtureDialog::OnAdd onAdd, int height) {
  // The dialog keeps fixtures by reference, so the API object must outlive it.
  return openAppDialog(context, new AddFixtureDialog(fixtures, std::move(inScene), std::move(onAdd)),
                       DialogOptions{.height = height, .width = AddFixtureDialog::kWidth});
}

}  // namespace glowmere::scene_editor
