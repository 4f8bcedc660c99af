#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "src/lumen/api/midi.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `midi`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class MidiApi {
 public:
  virtual ~MidiApi() = default;

  virtual LumenStream<MidiEvent> qxrootApiMidiCreateMidiEventStream() = 0;
  virtual QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdAvailable() = 0;
  virtual QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdConnected() = 0;
  virtual QCoro::Task<void> qxrootApiMidiMidiPortIdConnect(const MidiPortId& port) = 0;
  virtual QCoro::Task<void> qxrootApiMidiMidiPortIdDisconnect(const MidiPortId& port) = 0;
  virtual QCoro::Task<std::vector<MidiBinding>> qxrootApiMidiMidiBindingList() = 0;
  virtual QCoro::Task<void> qxrootApiMidiMidiBindingAdd(const MidiBinding& binding) = 0;
  virtual QCoro::Task<void> qxrootApiMidiMidiBindingRemove(const MidiBinding& binding) = 0;
  virtual QCoro::Task<std::optional<MidiBinding>> qxrootApiMidiMidiBindingForEvent(
      const MidiEvent& event) = 0;
};

}  // namespace glowmere::engine
