#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bridge/api/midi.h"
#include "pages/midi/midi_page_engine.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppButton;

// Lists the MIDI input ports that are available and not connected, each with a check box, and hands
// the checked ones to the add callback. The available ports are read again every second while the
// dialog is open: a port that went away leaves the list, a new one joins it unchecked, and the
// others keep their check mark.
class AddMidiPortsDialog : public QWidget {
  Q_OBJECT

 public:
  using AddCallback = std::function<void(std::vector<engine::MidiPortId>)>;
  // A port and whether it is checked.
  using Choices = std::vector<std::pair<engine::MidiPortId, bool>>;

  static constexpr std::chrono::milliseconds kRefreshInterval{1000};

  AddMidiPortsDialog(MidiPageEngine engine, AddCallback onAdd, QWidget* parent = nullptr);
  ~AddMidiPortsDialog() override;

  // The choices with `available` merged in: ports not yet there added unchecked, ports no longer
  // available dropped.
  static Choices merge(const Choices& choices, const std::vector<engine::MidiPortId>& available);

  // The ports offered: those not connected when the dialog opened, sorted by name.
  std::vector<engine::MidiPortId> newMidiPorts() const;
  bool isChecked(const engine::MidiPortId& port) const;
  bool addEnabled() const { return addEnabled_; }
  // Checks or unchecks a port as a tap on its box does.
  void setChecked(const engine::MidiPortId& port, bool checked);
  AppButton* addButton() const { return addButton_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadData();
  void startAutoRefresh();
  void tick();
  QCoro::Task<> refreshDevices();
  void addMidiPorts();
  void rebuild();

  MidiPageEngine engine_;
  AddCallback onAdd_;
  Choices choices_;
  std::vector<engine::MidiPortId> connected_;
  bool addEnabled_ = false;
  std::unique_ptr<DebounceTimer> refreshTimer_;
  QVBoxLayout* rows_;
  QLabel* title_;
  AppButton* addButton_;
  AppButton* cancelButton_;
};

// Opens the add-ports dialog at 0.6 of the window's width and 0.9 of its height.
AddMidiPortsDialog* showAddMidiPortsDialog(QWidget* parent, MidiPageEngine engine,
                                           AddMidiPortsDialog::AddCallback onAdd);

}  // namespace glowmere
