/*
 * Shows connected MIDI ports beside the bindings of the selected one. Two separate coroutines read
 * the ports and the bindings, may finish in either order, and each store their answer and call
 * rebuild, which hands the whole state to both panes. Connecting, disconnecting and removing go to
 * the engine first; after success the page reads the lists again instead of patching its own
 * copies. A failed call is logged and leaves the stored state as it was.
 */
#include "pages/midi/midi_page.h"

#include <QLoggingCategory>
#include <QPointer>

#include "kit/widgets/app_scaffold.h"
#include "kit/widgets/wrap_child.h"
#include "pages/fixture_devices/tab_layout.h"
#include "pages/midi/add_midi_ports_dialog.h"
#include "pages/midi/midi_port_bindings.h"
#include "pages/midi/midi_port_list.h"
#include "pages/scenes/grooved_splitter.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcMidiPage, "glowmere.settings.midi")

}  // namespace

MidiPage::MidiPage(MidiPageEngine engine, QWidget* parent) : QWidget(parent), engine_(std::move(engine)) {
  // The builder sets splitter_, portList_ and portBindings_, and rebuild below uses the last two,
  // so it depends on the builder having run by then.
  auto* scaffold = new AppScaffold([this](QScrollArea&) {
    splitter_ = new GroovedSplitter;
    portList_ = new MidiPortList;
    portList_->setObjectName(QStringLiteral("portList"));
    portList_->setMinimumWidth(kAreaMinimumSize);
    portBindings_ = new MidiPortBindings(engine_.scenes);
    portBindings_->setObjectName(QStringLiteral("portBindings"));
    portBindings_->setMinimumWidth(kAreaMinimumSize);
    splitter_->addWidget(portList_);
    splitter_->addWidget(portBindings_);
    // Index 1 is portBindings_, the second widget added, so the bindings pane is the one that
    // takes up extra width.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kAreaSize, kAreaSize});
    return settingsTabPanel(splitter_);
  });
  wrapChild(this, scaffold, {});
  rebuild();
  refreshBindings();
  refreshPorts();
}

std::vector<engine::MidiBinding> MidiPage::filteredBindings() const {
  std::vector<engine::MidiBinding> bindings;
  // Bindings that arrive before the ports therefore show nothing yet; they appear once
  // refreshPorts has selected a port and rebuilt.
  if (!selected_) return bindings;
  for (const engine::MidiBinding& binding : bindings_) {
    if (binding.event.port == *selected_) bindings.push_back(binding);
  }
  return bindings;
}

QCoro::Task<> MidiPage::refreshPorts() {
  QPointer<MidiPage> self(this);
  std::vector<engine::MidiPortId> ports;
  try {
    ports = co_await engine_.midi.qxrootApiMidiMidiPortIdConnected();
  } catch (const std::exception& failure) {
    qCWarning(lcMidiPage) << "Reading the connected MIDI ports failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  ports_ = std::move(ports);
  // The first port is chosen only when none is selected, so a refresh does not move the user's
  // selection. With nothing selected and ports {A, B}, A is selected; with A selected and an empty
  // list, the next line clears it.
  if (!selected_ && !ports_.empty()) selected_ = ports_.front();
  if (selected_ && ports_.empty()) selected_.reset();
  rebuild();
}

QCoro::Task<> MidiPage::refreshBindings() {
  QPointer<MidiPage> self(this);
  std::vector<engine::MidiBinding> bindings;
  try {
    bindings = co_await engine_.midi.qxrootApiMidiMidiBindingList();
  } catch (const std::exception& failure) {
    qCWarning(lcMidiPage) << "Reading the MIDI bindings failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  bindings_ = std::move(bindings);
  rebuild();
}

void MidiPage::selectMidiPort(const engine::MidiPortId& port) {
  selected_ = port;
  rebuild();
}

// The port is taken by value because the caller's reference may point into a list that a rebuild
// replaces while the engine is still answering.
QCoro::Task<> MidiPage::deleteMidiPort(engine::MidiPortId port) {
  QPointer<MidiPage> self(this);
  try {
    co_await engine_.midi.qxrootApiMidiMidiPortIdDisconnect(port);
  } catch (const std::exception& failure) {
    qCWarning(lcMidiPage) << "Disconnecting a MIDI port failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  // Neither read waits for the other; the bindings are read too, so that the right pane follows
  // the engine's state after the disconnect.
  refreshPorts();
  refreshBindings();
}

QCoro::Task<> MidiPage::deleteBinding(engine::MidiBinding binding) {
  QPointer<MidiPage> self(this);
  try {
    co_await engine_.midi.qxrootApiMidiMidiBindingRemove(binding);
  } catch (const std::exception& failure) {
    qCWarning(lcMidiPage) << "Removing a MIDI binding failed:" << failure.what();
    co_return;
  }
  // Only the bindings are read again, since the port list does not depend on them.
  if (self) refreshBindings();
}

QCoro::Task<> MidiPage::connectMidiPorts(std::vector<engine::MidiPortId> ports) {
  QPointer<MidiPage> self(this);
  for (const engine::MidiPortId& port : ports) {
    try {
      co_await engine_.midi.qxrootApiMidiMidiPortIdConnect(port);
    } catch (const std::exception& failure) {
      qCWarning(lcMidiPage) << "Connecting a MIDI port failed:" << failure.what();
      co_return;
    }
    // Checked after every wait, because the next round reaches engine_ through the page.
    if (!self) co_return;
  }
  refreshPorts();
}

void MidiPage::addMidiPorts() {
  QPointer<MidiPage> self(this);
  // The dialog's callback holds a QPointer and not a bare this, so choosing ports after the page
  // is gone does nothing.
  showAddMidiPortsDialog(this, engine_, [self](std::vector<engine::MidiPortId> ports) {
    if (self) self->connectMidiPorts(std::move(ports));
  });
}

void MidiPage::rebuild() {
  // The panes get copies of the state and report back through these callbacks, so any change to
  // ports_, selected_ or bindings_ needs a rebuild to become visible.
  portList_->setParams({.onSelect = [this](const engine::MidiPortId& port) { selectMidiPort(port); },
                        .onDelete = [this](const engine::MidiPortId& port) { deleteMidiPort(port); },
                        .onAdd = [this] { addMidiPorts(); },
                        .selected = selected_,
                        .ports = ports_});
  portBindings_->setBindings(filteredBindings(),
                             [this](const engine::MidiBinding& binding) { deleteBinding(binding); });
}

}  // namespace glowmere
