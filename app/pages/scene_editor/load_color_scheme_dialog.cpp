/*
 * Builds the dialog that lists colour schemes and hands the chosen one to its caller. The
 * constructor lays out texts and buttons and then starts reading the schemes, so the dialog can be
 * on screen before it has rows. A tap on a row stores its index in selected_, marks that row and
 * gives the Load button its action. schemes_ and rows_ run in parallel, and the one index serves
 * both.
 */
#include "pages/scene_editor/load_color_scheme_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "editors/color_scheme_preview.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/common/unawaited_task.h"
#include "pages/scene_editor/list_column.h"
#include "pages/scene_editor/scene_editor_logger.h"

namespace glowmere {

namespace {}  // namespace

LoadColorSchemeDialog::LoadColorSchemeDialog(engine::EffectColorApi& colors, OnLoad onLoad, QWidget* parent)
    : QWidget(parent), colors_(colors), onLoad_(std::move(onLoad)) {
  auto* title = new QLabel();
  title->setObjectName(QStringLiteral("title"));
  title->setFont(AppMaterial::themeData().text(TextRole::titleSmall));
  auto* warning = new QLabel();
  warning->setWordWrap(true);

  const ListColumn list = makeListColumn();
  list_ = list.rows;

  auto* cancel = new AppButton({});
  load_ = new AppButton({{}, {}, AppButtonStyle::primary});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->addWidget(title);
  column->addWidget(warning);
  column->addWidget(list.area, 1);
  column->addWidget(new DialogButtons({cancel, AppSpacer::w4(), load_}));
  // Runs once here and again when the locale changes. It ends with refreshButtons() because the
  // Load text is localised too, and a button takes its text and action together.
  const auto showTexts = [this, title, warning, cancel] {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    title->setText(texts.selectColorSchemeToLoad());
    warning->setText(texts.loadReplacesColorScheme());
    cancel->setParams({texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this, std::nullopt); },
                       AppButtonStyle::secondary});
    refreshButtons();
  };
  showTexts();
  textsFollowLocale(this, showTexts);
  runUnawaited(readSchemes(), QString::fromUtf8(kSceneEditorLoggerName),
               QStringLiteral("Reading the colour schemes"));
}

QCoro::Task<> LoadColorSchemeDialog::readSchemes() {
  // The dialog can be gone by the time the read answers, so this guard is checked before any
  // member is touched. If the read throws, schemes_ stays empty and no rows are made.
  QPointer<LoadColorSchemeDialog> self(this);
  std::vector<engine::EffectColorScheme> schemes =
      co_await colors_.qxrootApiEffectColorEffectColorSchemeReadAll();
  if (!self) co_return;
  schemes_ = std::move(schemes);
  showRows();
}

void LoadColorSchemeDialog::showRows() {
  for (AppListTile* row : rows_) delete row;
  rows_.clear();
  for (std::size_t index = 0; index < schemes_.size(); ++index) {
    auto* row = new AppListTile({.title = schemes_[index].name(),
                                 .onTap = [this, index] { select(index); },
                                 .leading = new ColorSchemePreview(schemes_[index])});
    list_->insertWidget(static_cast<int>(index), row);
    rows_.push_back(row);
  }
}

void LoadColorSchemeDialog::select(std::size_t index) {
  selected_ = index;
  // Every row is set again, because the mark must leave the old row as well as reach the new one:
  // going from index 0 to 2 sets row 0 to false and row 2 to true.
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    rows_[row]->setParams({.title = schemes_[row].name(),
                           .onTap = [this, row] { select(row); },
                           .selected = row == index,
                           .leading = new ColorSchemePreview(schemes_[row])});
  }
  refreshButtons();
}

void LoadColorSchemeDialog::refreshButtons() {
  std::function<void()> load;
  if (selected_) {
    load = [this] {
      // The scheme is looked up at the tap and copied, so onLoad_ gets a value independent of
      // schemes_. The dialog closes only after onLoad_ has returned.
      const engine::EffectColorScheme chosen = schemes_.at(*selected_);
      onLoad_(chosen);
      AppDialog::closeWith(this, std::nullopt);
    };
  }
  load_->setParams({AppLocalizations::of(*this).load(), std::move(load), AppButtonStyle::primary});
}

void showLoadColorSchemeDialog(QWidget* parent, engine::EffectColorApi& colors,
                               LoadColorSchemeDialog::OnLoad onLoad, int height) {
  openAppDialog(parent, new LoadColorSchemeDialog(colors, std::move(onLoad)),
                {.height = height, .width = 400});
}

}  // namespace glowmere
