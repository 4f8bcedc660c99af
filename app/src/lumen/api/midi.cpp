/*
 * Gives the MIDI values their text forms, hashes and wire decoders. The decoders nest: a binding
 * decodes an event and an action, the event decodes a port, and the port decodes its unique id.
 * The hashes follow the same nesting. Records are checked against a fixed field count, while the
 * two union types are chosen by a tag.
 */
#include "src/lumen/api/midi.h"

#include <QHash>

#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QString MidiPortUniqueId::toString() const {
  if (kind_ == Kind::string) {
    return QStringLiteral("MidiPortUniqueId.string(field0: %1)").arg(text_);
  }
  return QStringLiteral("MidiPortUniqueId.number(field0: %1)").arg(number_);
}

QString MidiAction::toString() const {
  return QStringLiteral("MidiAction.activateScene(field0: %1)").arg(value.field0);
}

// The engine's own qHash overloads hide the global ones inside this namespace, so the built-in
// types need the leading "::". The kind is mixed in to tell the string and number variants apart.
std::size_t qHash(const MidiPortUniqueId& id, std::size_t seed) {
  return ::qHash(static_cast<int>(id.kind()), seed) ^ ::qHash(id.text(), seed) ^
         ::qHash(id.numberValue(), seed);
}

std::size_t qHash(const MidiPortId& port, std::size_t seed) {
  return ::qHash(port.name, seed) ^ qHash(port.uniqueId, seed);
}

std::size_t qHash(const MidiEvent& event, std::size_t seed) {
  return qHash(event.port, seed) ^ ::qHash(event.channel, seed) ^ ::qHash(event.number, seed);
}

std::size_t qHash(const MidiAction& action, std::size_t seed) {
  // The one variant, position 0, combined with the scene id.
  return ::qHash(0, seed) ^ ::qHash(action.value.field0, seed);
}

std::size_t qHash(const MidiBinding& binding, std::size_t seed) {
  return qHash(binding.event, seed) ^ qHash(binding.action, seed);
}

// The tag picks the variant and position 1 holds its payload: tag 1 with 42 there becomes
// number(42). No return follows the switch, so failUnreachable must not return.
MidiPortUniqueId dco_decode_midi_port_unique_id(const WireValue& raw) {
  const WireList& fields = expectList(raw);
  switch (unionTag(fields)) {
    case 0:
      return MidiPortUniqueId::string(dco_decode_String(elementAt(fields, 1)));
    case 1:
      return MidiPortUniqueId::number(dco_decode_u_64(elementAt(fields, 1)));
    default:
      failUnreachable();
  }
}

MidiPortId dco_decode_midi_port_id(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return MidiPortId{dco_decode_String(fields[0]), dco_decode_midi_port_unique_id(fields[1])};
}

// Both trailing fields decode as 8-bit values, so the compiler would not notice if they were
// swapped.
MidiEvent dco_decode_midi_event(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return MidiEvent{dco_decode_midi_port_id(fields[0]), dco_decode_u_8(fields[1]), dco_decode_u_8(fields[2])};
}

MidiAction dco_decode_midi_action(const WireValue& raw) {
  const WireList& fields = expectList(raw);
  // Must stop here for any other tag, or its payload would be read as a scene id.
  if (unionTag(fields) != 0) {
    failUnreachable();
  }
  return MidiAction::activateScene(dco_decode_i_64(elementAt(fields, 1)));
}

MidiBinding dco_decode_midi_binding(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return MidiBinding{dco_decode_midi_event(fields[0]), dco_decode_midi_action(fields[1])};
}

std::vector<MidiPortId> dco_decode_list_midi_port_id(const WireValue& raw) {
  return decodeList(raw, dco_decode_midi_port_id);
}

std::vector<MidiBinding> dco_decode_list_midi_binding(const WireValue& raw) {
  return decodeList(raw, dco_decode_midi_binding);
}

std::optional<MidiBinding> dco_decode_opt_box_autoadd_midi_binding(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_midi_binding);
}

}  // namespace glowmere::engine
