/*
 * Puts the engine's MIDI state in place for a test and removes it afterwards, using the same
 * engine API as the pages and settling each asynchronous call before the next. A port must be made
 * available before it is connected, and a scene must be created before a binding can carry its id.
 */
#include "pages/midi/midi_test_support.h"

#include "bridge/api/effect_color.h"
#include "bridge/api/scene.h"

namespace glowmere::testing {

// Works on lists read beforehand, so removing entries does not disturb the loops. The base
// teardown comes last, while the calls above still use the fixture's engine.
void MidiTest::TearDown() {
  if (const auto bindings = settled(api().qxrootApiMidiMidiBindingList())) {
    for (const engine::MidiBinding& binding : *bindings)
      settled(api().qxrootApiMidiMidiBindingRemove(binding));
  }
  for (const engine::MidiPortId& port : connected()) settled(api().qxrootApiMidiMidiPortIdDisconnect(port));
  replaceAvailablePorts({});
  FixturesTest::TearDown();
}

void MidiTest::replaceAvailablePorts(const QStringList& names) {
  api().wire().wire__qxroot__api__testing__replace_available_midi_ports(
      api().platform().cst_encode_list_String(names));
}

void MidiTest::connect(const QStringList& names) {
  for (const QString& name : names) settled(api().qxrootApiMidiMidiPortIdConnect(midiPort(name)));
}

std::vector<engine::MidiPortId> MidiTest::connected() {
  // A failed read looks the same as no connected ports.
  return settled(api().qxrootApiMidiMidiPortIdConnected()).value_or(std::vector<engine::MidiPortId>{});
}

engine::MidiBinding MidiTest::bind(const QString& port, std::uint8_t channel, std::uint8_t number,
                                   std::int64_t scene) {
  const engine::MidiBinding binding{{midiPort(port), channel, number},
                                    engine::MidiAction::activateScene(scene)};
  settled(api().qxrootApiMidiMidiBindingAdd(binding));
  return binding;
}

std::int64_t MidiTest::createScene(const QString& name) {
  const engine::EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  const auto scene = settled(api().qxrootApiSceneSceneCreate(name, scheme));
  // Callers get 0 when the scene could not be created.
  if (!scene) return 0;
  settled(api().qxrootApiSceneSceneWrite(*scene));
  return scene->id();
}

void MidiTest::deleteScene(std::int64_t id) {
  // Deleting takes the whole scene, so it is read first; an id that cannot be read is skipped.
  if (const auto scene = settled(api().qxrootApiSceneSceneRead(id)))
    settled(api().qxrootApiSceneSceneDelete(*scene));
}

}  // namespace glowmere::testing
