/*
 * Turns a list of MIDI bindings into rows of event text, scene text and a remove menu. The rows
 * depend on two inputs that arrive separately: the bindings from setBindings and the scene names
 * from loadScenes, which the constructor starts. Each of them stores its data and calls rebuild,
 * so the order in which they come does not matter. Removing a binding only calls the owner's
 * callback; the row goes when the owner sets a new list.
 */
#include "pages/midi/midi_port_bindings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_pulldown_button.h"
#include "pages/fixture_devices/scrolling_list.h"
#include "pages/fixture_devices/tab_list_column.h"
#include "pages/scenes/midi_display.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcMidiBindings, "glowmere.settings.midi")

constexpr int kEventWidth = 150;

}  // namespace

MidiPortBindings::MidiPortBindings(engine::SceneApi& scenes, QWidget* parent)
    : QWidget(parent), title_(new QLabel) {
  auto* header = new QWidget;
  header->setFixedHeight(TabListColumn::kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  headerRow->addWidget(title_);
  headerRow->addStretch(1);

  auto* rows = new QWidget;
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(header);
  column->addWidget(scrollingList(rows), 1);
  // rebuild needs title_ and rows_, and loadScenes ends in another rebuild, so both calls come
  // after the layout is complete.
  rebuild();
  loadScenes(scenes);
}

QString MidiPortBindings::eventText(const engine::MidiEvent& event) {
  // The note is printed as its plain decimal number, so 60 reads "Note 60" and not a note name.
  return QStringLiteral("Channel ") + MidiEventDisplay::channelString(event) + QStringLiteral(" Note ") +
         QString::number(event.number);
}

QString MidiPortBindings::actionText(const engine::MidiAction& action) const {
  // Until the scenes have been read, or if that read failed, the map is empty and every binding
  // shows "Scene Unknown".
  const auto found = scenes_.find(action.value.field0);
  return QStringLiteral("Scene ") + (found == scenes_.end() ? QStringLiteral("Unknown") : found->second.name);
}

void MidiPortBindings::setBindings(std::vector<engine::MidiBinding> bindings,
                                   std::function<void(const engine::MidiBinding&)> onDelete) {
  bindings_ = std::move(bindings);
  onDelete_ = std::move(onDelete);
  rebuild();
}

// The scenes reference is used only to start the read, before the first wait; after it the
// coroutine works on its own items and on the widget, once the QPointer shows that it still
// exists.
QCoro::Task<> MidiPortBindings::loadScenes(engine::SceneApi& scenes) {
  QPointer<MidiPortBindings> self(this);
  std::vector<engine::SceneItem> items;
  try {
    items = co_await scenes.qxrootApiSceneSceneList();
  } catch (const std::exception& failure) {
    qCWarning(lcMidiBindings) << "Reading the scenes for the MIDI bindings failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  for (engine::SceneItem& item : items) {
    // The id is copied out first so that the map key does not refer into the item being moved on
    // the next line.
    const std::int64_t id = item.id;
    // If an id occurs twice in the list, the later item replaces the earlier one.
    scenes_.insert_or_assign(id, std::move(item));
  }
  // Rows drawn before the names arrived are made again here, which replaces their "Unknown".
  rebuild();
}

void MidiPortBindings::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void MidiPortBindings::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(texts.midiBindingNoun(2));
  removeRows(rows_);
  for (const engine::MidiBinding& binding : bindings_) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* event = plainLabel(eventText(binding.event));
    // The same width in every row makes the scene texts start at the same place.
    event->setFixedWidth(kEventWidth);
    layout->addWidget(event);
    layout->addWidget(plainLabel(actionText(binding.action)));
    layout->addStretch(1);
    // The menu entry keeps copies of the callback and the binding, so it does not depend on
    // bindings_ or onDelete_, which setBindings replaces. An empty callback makes the entry do
    // nothing.
    layout->addWidget(new AppPulldownButton({{texts.remove(), [onDelete = onDelete_, binding] {
                                                if (onDelete) onDelete(binding);
                                              }}}));
    // Inserts above the stretch that the constructor put last, so the rows keep the order of
    // bindings_ and stay at the top.
    rows_->insertWidget(rows_->count() - 1, row);
    row->show();
  }
}

}  // namespace glowmere
