#pragma once

#include <QStringList>

#include <vector>

#include "bridge/api/midi.h"
#include "pages/fixtures/fixtures_test_support.h"
#include "pages/midi/midi_page_engine.h"

namespace glowmere::testing {

inline engine::MidiPortId midiPort(const QString& name) {
  return {name, engine::MidiPortUniqueId::string(name)};
}

// The stand-in with MIDI input ports of the test's choosing. The MIDI world lives as long as the
// process, so each test leaves it without connected ports or bindings.
class MidiTest : public FixturesTest {
 protected:
  void TearDown() override;

  MidiPageEngine midiEngine() {
    return {api(), api(), [this] { return clock_.timer(); }};
  }
  // The available ports from now on, one per name.
  void replaceAvailablePorts(const QStringList& names);
  void connect(const QStringList& names);
  std::vector<engine::MidiPortId> connected();
  // A binding of note `number` on the port, channel `channel`, to the scene.
  engine::MidiBinding bind(const QString& port, std::uint8_t channel, std::uint8_t number,
                           std::int64_t scene);
  // A scene stored under this name.
  std::int64_t createScene(const QString& name);
  void deleteScene(std::int64_t id);
};

}  // namespace glowmere::testing
