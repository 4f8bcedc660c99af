/*
 * Offers a blank effect mix or a copy of a library mix and passes the result to onSelected_. The
 * constructor starts readItems unawaited; when the list arrives, it fills items_ and adds one row
 * for each item. Tapping a row only moves selected_, and showSelection then redraws the rows and
 * gives the load button its action. The mix itself is read when that button is tapped.
 */
#include "pages/scene_editor/effect_mix_setup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_list_tile.h"
#include "pages/common/unawaited_task.h"
#include "pages/scene_editor/list_column.h"
#include "pages/scene_editor/scene_editor_logger.h"

namespace glowmere {

namespace {

constexpr int kTopGap = 60;
constexpr int kStepGap = 8;

void unawaitedInSetup(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(kSceneEditorLoggerName), QString::fromUtf8(operation));
}

}  // namespace

// The id is held by value in the coroutine's frame during the read. mixes is a reference and has
// to outlive it.
QCoro::Task<engine::EffectMix> readLibraryCopy(engine::EffectMixApi& mixes, QString id) {
  const engine::EffectMix stored = co_await mixes.qxrootApiEffectMixEffectMixRead(id);
  co_return mixes.qxrootApiEffectMixEffectMixDuplicate(stored);
}

EffectMixSetup::EffectMixSetup(engine::EffectMixApi& mixes, OnSelected onSelected, QWidget* parent)
    : QWidget(parent),
      mixes_(mixes),
      onSelected_(std::move(onSelected)),
      blank_(new AppButton(
          {QString::fromUtf8(kBlankEffectMix), [this] { setBlankEffectMix(); }, AppButtonStyle::primary})),
      load_(new AppButton({{}, {}, AppButtonStyle::primary})) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(kStepGap);
  // The spacer is 60 - 8 = 52 high, the step gap being taken off the top gap.
  column->addSpacing(kTopGap - kStepGap);
  column->addWidget(new QLabel(QString::fromUtf8(kStartWith)));
  auto* blankRow = new QHBoxLayout();
  blankRow->addWidget(blank_);
  blankRow->addStretch(1);
  column->addLayout(blankRow);
  column->addWidget(new QLabel(QString::fromUtf8(kOrFromLibrary)));

  const ListColumn list = makeListColumn();
  list_ = list.rows;
  column->addWidget(list.area, 1);

  auto* loadRow = new QHBoxLayout();
  loadRow->addStretch(1);
  loadRow->addWidget(load_);
  column->addLayout(loadRow);
  // With no rows and no selection yet, this only gives the load button its label and leaves it
  // without an action.
  showSelection();
  textsFollowLocale(this, [this] { showSelection(); });
  unawaitedInSetup(readItems(), "Reading the effect mixes");
}

QCoro::Task<> EffectMixSetup::readItems() {
  const QPointer<EffectMixSetup> self(this);
  std::vector<engine::EffectMixItem> items = co_await mixes_.qxrootApiEffectMixEffectMixList();
  // The widget may be gone when the list arrives, so the result stays in a local until this check
  // has passed.
  if (!self) co_return;
  items_ = std::move(items);
  for (std::size_t position = 0; position < items_.size(); ++position) {
    // The tile starts empty; showSelection below gives it its title and tap handler.
    auto* row = new AppListTile({});
    list_->insertWidget(list_->count() - 1, row);
    rows_.push_back(row);
  }
  showSelection();
}

void EffectMixSetup::select(std::size_t position) {
  selected_ = position;
  showSelection();
}

// The rows change in place: the tapped one is still handling its press.
void EffectMixSetup::showSelection() {
  // rows_ and items_ share positions, so items_ must be filled before any row is added, and
  // neither may be reordered alone.
  for (std::size_t position = 0; position < rows_.size(); ++position) {
    rows_[position]->setParams({.title = items_[position].name,
                                .onTap = [this, position] { select(position); },
                                .selected = selected_ == position});
  }
  std::function<void()> load;
  if (selected_) {
    // The id is looked up at the tap, and selected_ is set by then because the action exists only
    // with a selection.
    load = [this] { unawaitedInSetup(setEffectMix(items_.at(*selected_).id), "Loading the effect mix"); };
  }
  load_->setParams({AppLocalizations::of(*this).load(), std::move(load), AppButtonStyle::primary});
}

void EffectMixSetup::setBlankEffectMix() {
  onSelected_(mixes_.qxrootApiEffectMixEffectMixCreate());
}

QCoro::Task<> EffectMixSetup::setEffectMix(QString id) {
  const QPointer<EffectMixSetup> self(this);
  const engine::EffectMix copy = co_await readLibraryCopy(mixes_, std::move(id));
  // A widget deleted during the read gets no callback, and the copy is dropped.
  if (self) self->onSelected_(copy);
}

}  // namespace glowmere
