#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>
#include <vector>

#include "bridge/api/midi.h"
#include "pages/midi/midi_page_engine.h"

namespace glowmere {

class GroovedSplitter;
class MidiPortBindings;
class MidiPortList;

// The MIDI tab: the connected input ports on the left, the bindings of the selected port on the
// right, in a split view. Each showing reads the ports and bindings afresh and selects the first
// port.
class MidiPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAreaSize = 200;
  static constexpr int kAreaMinimumSize = 150;

  explicit MidiPage(MidiPageEngine engine, QWidget* parent = nullptr);

  const std::optional<engine::MidiPortId>& selectedPort() const { return selected_; }
  const std::vector<engine::MidiPortId>& ports() const { return ports_; }
  // The bindings of the selected port, in stored order; none without a selected port.
  std::vector<engine::MidiBinding> filteredBindings() const;

  void selectMidiPort(const engine::MidiPortId& port);
  QCoro::Task<> deleteMidiPort(engine::MidiPortId port);
  QCoro::Task<> deleteBinding(engine::MidiBinding binding);
  // Connects the ports one after another; the first failure ends the batch without a new read.
  QCoro::Task<> connectMidiPorts(std::vector<engine::MidiPortId> ports);

  GroovedSplitter* splitter() const { return splitter_; }
  MidiPortList* portList() const { return portList_; }
  MidiPortBindings* portBindings() const { return portBindings_; }

 private:
  QCoro::Task<> refreshPorts();
  QCoro::Task<> refreshBindings();
  void addMidiPorts();
  void rebuild();

  MidiPageEngine engine_;
  std::optional<engine::MidiPortId> selected_;
  std::vector<engine::MidiPortId> ports_;
  std::vector<engine::MidiBinding> bindings_;
  GroovedSplitter* splitter_ = nullptr;
  MidiPortList* portList_ = nullptr;
  MidiPortBindings* portBindings_ = nullptr;
};

}  // namespace glowmere
