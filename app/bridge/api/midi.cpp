/*
 * Converts MIDI ports, events, actions and bindings between C++ values and the engine's wire form.
 * The types nest, and so do the functions: a binding holds an event and an action, an event holds
 * a port, and a port holds a unique id that is either text or a number. Decoders call one another
 * along that chain, and the encoders share two fill helpers, so a port is written the same way
 * alone or deep inside a binding.
 */
#include "bridge/api/midi.h"

#include <QHash>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

QString MidiPortUniqueId::toString() const {
  // The kind decides which of the two stored values is printed.
  if (kind_ == Kind::string) {
    return QStringLiteral("MidiPortUniqueId.string(field0: %1)").arg(text_);
  }
  return QStringLiteral("MidiPortUniqueId.number(field0: %1)").arg(number_);
}

QString MidiAction::toString() const {
  return QStringLiteral("MidiAction.activateScene(field0: %1)").arg(value.field0);
}

// Mixes in the kind as well as both values, so the hash does not rest on the value alone when a
// text id and a number id are compared.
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

MidiPortUniqueId dco_decode_midi_port_unique_id(const WireValue& raw) {
  // A union is a list with its tag first and its value second: [0, "abc"] is a text id and [1, 7]
  // a number id. Another tag ends in failUnreachable.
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

MidiEvent dco_decode_midi_event(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return MidiEvent{dco_decode_midi_port_id(fields[0]), dco_decode_u_8(fields[1]), dco_decode_u_8(fields[2])};
}

MidiAction dco_decode_midi_action(const WireValue& raw) {
  const WireList& fields = expectList(raw);
  // The tag is tested even though there is one variant, so an action unknown to this code fails
  // instead of being read as a scene change.
  if (unionTag(fields) != 0) {
    failUnreachable();
  }
  return MidiAction::activateScene(dco_decode_i_64(elementAt(fields, 1)));
}

// For example, [[["Pad", [1, 7]], 1, 60], [0, 5]] is a binding on port "Pad" with number id 7,
// channel 1 and number 60, which activates scene 5.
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

// Separates a reply without a binding, which gives nullopt, from a binding that is present but
// malformed, which still fails in the inner decoder.
std::optional<MidiBinding> dco_decode_opt_box_autoadd_midi_binding(const WireValue& raw) {
  return decodeOptional(raw, dco_decode_midi_binding);
}

namespace {

void fillPort(LumenLibApiImplPlatform& platform, const MidiPortId& port, wire_cst_midi_port_id& wire) {
  wire.name = platform.cst_encode_String(port.name);
  // Tag and payload member must be set as a pair, because the tag tells the engine which member to
  // read. A new kind of id needs a branch here, or it would go out as a number.
  if (port.uniqueId.kind() == MidiPortUniqueId::Kind::string) {
    wire.unique_id.tag = WIRE_MIDI_PORT_UNIQUE_ID_STRING;
    wire.unique_id.kind.String.field0 = platform.cst_encode_String(port.uniqueId.text());
  } else {
    wire.unique_id.tag = WIRE_MIDI_PORT_UNIQUE_ID_NUMBER;
    wire.unique_id.kind.Number.field0 = LumenLibApiImplPlatform::cst_encode_u_64(port.uniqueId.numberValue());
  }
}

// Writes into a struct the caller already has, which lets the same code fill a boxed event and the
// event embedded in a binding.
void fillEvent(LumenLibApiImplPlatform& platform, const MidiEvent& event, wire_cst_midi_event& wire) {
  fillPort(platform, event.port, wire.port);
  wire.channel = event.channel;
  wire.number = event.number;
}

}  // namespace

wire_cst_midi_port_id* cst_encode_box_autoadd_midi_port_id(LumenLibApiImplPlatform& platform,
                                                           const MidiPortId& port) {
  return platform.encodeBox(
      &LumenLibWire::cst_new_box_autoadd_midi_port_id, port,
      [&platform](const MidiPortId& value, wire_cst_midi_port_id& box) { fillPort(platform, value, box); });
}

wire_cst_midi_event* cst_encode_box_autoadd_midi_event(LumenLibApiImplPlatform& platform,
                                                       const MidiEvent& event) {
  return platform.encodeBox(
      &LumenLibWire::cst_new_box_autoadd_midi_event, event,
      [&platform](const MidiEvent& value, wire_cst_midi_event& box) { fillEvent(platform, value, box); });
}

wire_cst_midi_binding* cst_encode_box_autoadd_midi_binding(LumenLibApiImplPlatform& platform,
                                                           const MidiBinding& binding) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_midi_binding, binding,
                            [&platform](const MidiBinding& value, wire_cst_midi_binding& box) {
                              // The event lies inside the binding's box, so it is filled in place
                              // and needs no box of its own.
                              fillEvent(platform, value.event, box.event);
                              // Written as a constant because MidiAction has a single variant. A
                              // second one would need a choice here, in the decoder's tag test and
                              // in the hash.
                              box.action.tag = WIRE_MIDI_ACTION_ACTIVATE_SCENE;
                              box.action.kind.ActivateScene.field0 = value.action.value.field0;
                            });
}

// Expands the module's operation list with the wrapper macro, after the codecs above.
GLOWMERE_MIDI_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
