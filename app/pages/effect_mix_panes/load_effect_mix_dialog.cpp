/*
 * Fills a dialog with the stored effect mixes, tracks which one is chosen and hands the choice to
 * one of two callbacks when Load is pressed. The constructor builds the fixed widgets and starts a
 * read that adds the entries when it finishes, so the list may still be empty when the dialog
 * opens. Choosing an entry changes selected_, and showSelection() then redraws the entries and the
 * Load button from it. No selection stands for the blank mix where that is offered, and otherwise
 * for nothing to load.
 */
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/effect_mix_panes/effect_mix_engine.h"

namespace glowmere {

LoadEffectMixDialog::LoadEffectMixDialog(engine::EffectMixApi& engine, OnLoad onLoad, OnLoadBlank onLoadBlank,
                                         QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      onLoad_(std::move(onLoad)),
      onLoadBlank_(std::move(onLoadBlank)),
      title_(new QLabel),
      note_(new QLabel),
      cancel_(new AppButton({{}, [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary})),
      load_(new AppButton({{}, {}, AppButtonStyle::primary})) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title_);
  note_->setWordWrap(true);
  column->addWidget(note_);

  // The entries stand at the top of a frameless scrolling area on the dialog's background.
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  list_ = new QVBoxLayout(list);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  if (onLoadBlank_) {
    blank_ = new AppListTile({});
    list_->addWidget(blank_);
  }
  // The stretch stays the last item of the list, and readItems() inserts each entry just before
  // it. With a blank entry the count is 2 at first, so the first mix goes to index 1, below the
  // blank one.
  list_->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  column->addWidget(new DialogButtons({cancel_, AppSpacer::w4(), load_}));
  showTexts();
  runEffectMixTask(readItems(), "Reading the effect mixes");
}

QCoro::Task<> LoadEffectMixDialog::readItems() {
  // The read may finish after the dialog is gone, so this pointer is tested before a member is
  // touched again.
  QPointer<LoadEffectMixDialog> self(this);
  std::vector<engine::EffectMixItem> items = co_await engine_.qxrootApiEffectMixEffectMixList();
  if (!self) co_return;
  items_ = std::move(items);
  for (std::size_t position = 0; position < items_.size(); ++position) {
    auto* entry = new AppListTile({});
    list_->insertWidget(list_->count() - 1, entry);
    // Entry n belongs to items_[n]. The blank entry is kept out of entries_, so it does not shift
    // the positions.
    entries_.push_back(entry);
  }
  showSelection();
}

void LoadEffectMixDialog::select(std::optional<std::size_t> position) {
  selected_ = position;
  showSelection();
}

void LoadEffectMixDialog::pressLoad() {
  // The callbacks' work goes on after the dialog has closed.
  OnLoad onLoad = onLoad_;
  OnLoadBlank onLoadBlank = onLoadBlank_;
  // The item is copied too, since items_ belongs to the dialog. If it stays empty the blank mix is
  // meant: showSelection() gives Load a handler only with a selection or a blank callback, so
  // onLoadBlank is set in that case.
  std::optional<engine::EffectMixItem> item;
  if (selected_) item = items_.at(*selected_);
  AppDialog::closeWith(this);
  if (item) {
    onLoad(*item);
  } else {
    onLoadBlank();
  }
}

void LoadEffectMixDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) showTexts();
}

void LoadEffectMixDialog::showTexts() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(texts.selectEffectMixToLoad());
  note_->setText(texts.loadingReplacesEffectMix());
  cancel_->setParams(
      {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
  showSelection();
}

// The entries change in place: the tapped one is still handling its press.
void LoadEffectMixDialog::showSelection() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  if (blank_) {
    blank_->setParams(
        {.title = texts.blankEffectMix(), .onTap = [this] { select(std::nullopt); }, .selected = !selected_});
  }
  // An empty optional equals no position, so while the blank mix is chosen no stored entry is
  // marked.
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    entries_[position]->setParams({.title = items_[position].name,
                                   .onTap = [this, position] { select(position); },
                                   .selected = selected_ == position});
  }
  std::function<void()> load;
  // Where a blank mix is offered, Load works from the start; otherwise its handler stays empty
  // until a mix is selected.
  if (selected_ || onLoadBlank_) load = [this] { pressLoad(); };
  load_->setParams({texts.load(), std::move(load), AppButtonStyle::primary});
}

AppDialog* showLoadEffectMixDialog(QWidget* context, engine::EffectMixApi& engine,
                                   LoadEffectMixDialog::OnLoad onLoad, int height,
                                   LoadEffectMixDialog::OnLoadBlank onLoadBlank) {
  auto* dialog = new LoadEffectMixDialog(engine, std::move(onLoad), std::move(onLoadBlank));
  return openAppDialog(context, dialog,
                       DialogOptions{.height = height, .width = LoadEffectMixDialog::kWidth});
}

}  // namespace glowmere
