/*
 * Keeps a list of ports with their check marks and redraws it whenever the engine's answer, a tap
 * or the locale changes something. The constructor draws an empty list and starts loadData, which
 * reads the available and connected ports once and then starts the timer. From then on tick
 * re-arms the timer and refreshDevices merges each new list into choices_. Add collects the
 * checked ports, closes the dialog and only then calls the callback.
 */
#include "pages/midi/add_midi_ports_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/fixture_devices/scrolling_list.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcAddMidiPorts, "glowmere.settings.midi")

// As the other Settings dialogs keep their content from the dialog's edge.
constexpr int kAddPortsDialogMargin = 20;

}  // namespace

AddMidiPortsDialog::AddMidiPortsDialog(MidiPageEngine engine, AddCallback onAdd, QWidget* parent)
    : QWidget(parent),
      engine_(std::move(engine)),
      onAdd_(std::move(onAdd)),
      title_(new QLabel),
      addButton_(new AppButton({})),
      cancelButton_(new AppButton({})) {
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  auto* rows = new QWidget;
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kAddPortsDialogMargin, kAddPortsDialogMargin, kAddPortsDialogMargin,
                             kAddPortsDialogMargin);
  column->addWidget(title_);
  column->addWidget(scrollingList(rows), 1);
  column->addWidget(new DialogButtons({cancelButton_, addButton_}));
  // The empty dialog is drawn before the read starts. loadData runs at once up to its first wait
  // and ends in a rebuild of its own, so the widgets must all exist by now.
  rebuild();
  loadData();
}

AddMidiPortsDialog::~AddMidiPortsDialog() = default;

// Kept ports stay in their old order with their marks, and new ones follow in the order of
// `available`. With choices {A checked, B checked} and available {B, C, C} the result is {B
// checked, C unchecked}: A is dropped, and the second C is skipped because the search runs over
// what is already merged.
AddMidiPortsDialog::Choices AddMidiPortsDialog::merge(const Choices& choices,
                                                      const std::vector<engine::MidiPortId>& available) {
  Choices merged;
  for (const auto& choice : choices) {
    if (std::find(available.begin(), available.end(), choice.first) != available.end())
      merged.push_back(choice);
  }
  for (const engine::MidiPortId& port : available) {
    if (std::none_of(merged.begin(), merged.end(),
                     [&port](const auto& choice) { return choice.first == port; }))
      merged.emplace_back(port, false);
  }
  return merged;
}

// Filters at display time, so choices_ itself may also hold connected ports. The comparison is
// case-sensitive and goes by character code, which puts "Zeta" before "alpha"; ports with equal
// names keep their order from choices_, so rows do not swap between refreshes that leave that
// order alone.
std::vector<engine::MidiPortId> AddMidiPortsDialog::newMidiPorts() const {
  std::vector<engine::MidiPortId> ports;
  for (const auto& [port, checked] : choices_) {
    if (std::find(connected_.begin(), connected_.end(), port) == connected_.end()) ports.push_back(port);
  }
  std::stable_sort(ports.begin(), ports.end(), [](const engine::MidiPortId& a, const engine::MidiPortId& b) {
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
  });
  return ports;
}

bool AddMidiPortsDialog::isChecked(const engine::MidiPortId& port) const {
  const auto found = std::find_if(choices_.begin(), choices_.end(),
                                  [&port](const auto& choice) { return choice.first == port; });
  // A port that is not in the list counts as unchecked.
  return found != choices_.end() && found->second;
}

void AddMidiPortsDialog::setChecked(const engine::MidiPortId& port, bool checked) {
  for (auto& choice : choices_) {
    if (choice.first == port) choice.second = checked;
  }
  // Looks over the whole list rather than at the new value alone, since unchecking one port must
  // leave Add usable while another is still checked.
  addEnabled_ =
      std::any_of(choices_.begin(), choices_.end(), [](const auto& choice) { return choice.second; });
  rebuild();
}

// Both answers go into locals first, so a failure of either read leaves choices_ and connected_ as
// they were. It also ends before startAutoRefresh, and as nothing else starts the timer, no later
// refresh follows.
QCoro::Task<> AddMidiPortsDialog::loadData() {
  QPointer<AddMidiPortsDialog> self(this);
  std::vector<engine::MidiPortId> available;
  std::vector<engine::MidiPortId> connected;
  try {
    available = co_await engine_.midi.qxrootApiMidiMidiPortIdAvailable();
    connected = co_await engine_.midi.qxrootApiMidiMidiPortIdConnected();
  } catch (const std::exception& failure) {
    qCWarning(lcAddMidiPorts) << "Reading the MIDI ports failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  choices_ = merge(choices_, available);
  connected_ = std::move(connected);
  rebuild();
  startAutoRefresh();
}

void AddMidiPortsDialog::startAutoRefresh() {
  // The first refresh comes one interval, 1000 ms, after the initial load; the repetition comes
  // from tick, which arms the same timer again.
  refreshTimer_ = engine_.timers();
  refreshTimer_->start(kRefreshInterval, [this] { tick(); });
}

// Each tick starts its read at once, also while an earlier one still waits; every reply is merged
// into the choices as they are when it arrives. The callback only calls here, so restarting the
// timer from inside it leaves nothing of the callback to run.
void AddMidiPortsDialog::tick() {
  refreshTimer_->start(kRefreshInterval, [this] { tick(); });
  refreshDevices();
}

QCoro::Task<> AddMidiPortsDialog::refreshDevices() {
  // The coroutine goes on after its caller has dropped the task, so the dialog can be gone when
  // the reply arrives. The QPointer turns null in that case, and no member is touched after the
  // wait until it has been checked.
  QPointer<AddMidiPortsDialog> self(this);
  std::vector<engine::MidiPortId> available;
  try {
    available = co_await engine_.midi.qxrootApiMidiMidiPortIdAvailable();
  } catch (const std::exception& failure) {
    qCWarning(lcAddMidiPorts) << "Reading the available MIDI ports failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  // Merging into the present choices_, not into a copy taken before the wait, keeps a box the user
  // ticked while the read was under way.
  choices_ = merge(choices_, available);
  rebuild();
}

void AddMidiPortsDialog::addMidiPorts() {
  std::vector<engine::MidiPortId> ports;
  for (const auto& [port, checked] : choices_) {
    if (checked) ports.push_back(port);
  }
  // The callback is copied and the ports are gathered before closing, so nothing after closeWith
  // reads a member and the call works even if closing destroys the dialog.
  const AddCallback onAdd = onAdd_;
  AppDialog::closeWith(this);
  if (onAdd) onAdd(std::move(ports));
}

void AddMidiPortsDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void AddMidiPortsDialog::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(texts.addMidiPorts());
  // The rows are made anew each time, so their state must come from choices_ through isChecked and
  // not from the old boxes.
  removeRows(rows_);
  for (const engine::MidiPortId& port : newMidiPorts()) {
    auto* name = new QLabel;
    // Port names come from the system: plain text, never markup.
    name->setTextFormat(Qt::PlainText);
    name->setText(port.name);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The handler holds its own copy of the port, as the vector this loop runs over is a temporary
    // that ends with the loop.
    auto* box = new AppCheckbox({.value = isChecked(port),
                                 .size = CheckboxSize::regular,
                                 .onChanged = [this, port](bool checked) { setChecked(port, checked); },
                                 .label = name});
    box->setObjectName(port.name);
    // The last layout item is the stretch from the constructor, so count() - 1 inserts just above
    // it: the first row goes to index 0 while count() is 1, the second to index 1.
    rows_->insertWidget(rows_->count() - 1, box);
    // Without this call, a box that joins a dialog already on screen would not be visible yet when
    // rebuild returns.
    box->show();
  }
  // While addEnabled_ is false the button gets an empty onPressed, so a press cannot reach
  // addMidiPorts.
  addButton_->setParams(
      {.label = texts.add(),
       .onPressed = addEnabled_ ? std::function<void()>([this] { addMidiPorts(); }) : std::function<void()>(),
       .style = AppButtonStyle::primary});
  cancelButton_->setParams({.label = texts.cancelButtonLabel(),
                            .onPressed = [this] { AppDialog::closeWith(this); },
                            .style = AppButtonStyle::secondary});
}

AddMidiPortsDialog* showAddMidiPortsDialog(QWidget* parent, MidiPageEngine engine,
                                           AddMidiPortsDialog::AddCallback onAdd) {
  auto* dialog = new AddMidiPortsDialog(std::move(engine), std::move(onAdd));
  openAppDialog(parent, dialog, DialogOptions{.heightFactor = 0.9, .widthFactor = 0.6});
  return dialog;
}

}  // namespace glowmere
