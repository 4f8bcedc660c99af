/*
 * Calls the engine for the MIDI operations of LumenLibApiImpl. The port queries and the binding
 * list send a reply port alone; the calls that name a port, binding or event also send that
 * record, boxed by its encoder; the event stream sends its sink as well. Results come back through
 * the decoder given in the call, and engine failures through decodeEngineError.
 */
#include "bridge/api/midi_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<MidiEvent> LumenLibApiImpl::qxrootApiMidiCreateMidiEventStream() {
  // The codec given here decodes the stream's items. The opening call gets an empty error decoder
  // inside callSinkOnlyStream, and item errors fall under the default kEndStream.
  return callSinkOnlyStream<MidiEvent>(*this,
                                       &LumenLibWire::wire__qxroot__api__midi__create_midi_event_stream,
                                       {dco_decode_midi_event, decodeEngineError});
}

QCoro::Task<std::vector<MidiPortId>> LumenLibApiImpl::qxrootApiMidiMidiPortIdAvailable() {
  return callPortOnly<std::vector<MidiPortId>>(*this,
                                               &LumenLibWire::wire__qxroot__api__midi__midi_port_id_available,
                                               {dco_decode_list_midi_port_id, decodeEngineError});
}

QCoro::Task<std::vector<MidiPortId>> LumenLibApiImpl::qxrootApiMidiMidiPortIdConnected() {
  return callPortOnly<std::vector<MidiPortId>>(*this,
                                               &LumenLibWire::wire__qxroot__api__midi__midi_port_id_connected,
                                               {dco_decode_list_midi_port_id, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiMidiMidiPortIdConnect(const MidiPortId& port) {
  // callWithRecord keeps a reference to port and encodes it when the call is made, so nothing may
  // suspend before that point, or a caller's temporary could be gone.
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__midi__midi_port_id_connect, port,
                              cst_encode_box_autoadd_midi_port_id, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiMidiMidiPortIdDisconnect(const MidiPortId& port) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__midi__midi_port_id_disconnect, port,
                              cst_encode_box_autoadd_midi_port_id, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<std::vector<MidiBinding>> LumenLibApiImpl::qxrootApiMidiMidiBindingList() {
  return callPortOnly<std::vector<MidiBinding>>(*this,
                                                &LumenLibWire::wire__qxroot__api__midi__midi_binding_list,
                                                {dco_decode_list_midi_binding, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiMidiMidiBindingAdd(const MidiBinding& binding) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__midi__midi_binding_add, binding,
                              cst_encode_box_autoadd_midi_binding, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiMidiMidiBindingRemove(const MidiBinding& binding) {
  // The whole binding is sent, action included, not just its event as in the lookup below.
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__midi__midi_binding_remove, binding,
                              cst_encode_box_autoadd_midi_binding, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<std::optional<MidiBinding>> LumenLibApiImpl::qxrootApiMidiMidiBindingForEvent(
    const MidiEvent& event) {
  // Only the event goes to the engine, so the box is an event's while the reply is a whole
  // binding, or an empty optional when none is stored.
  return callWithRecord<std::optional<MidiBinding>>(
      *this, &LumenLibWire::wire__qxroot__api__midi__midi_binding_for_event, event,
      cst_encode_box_autoadd_midi_event, {dco_decode_opt_box_autoadd_midi_binding, decodeEngineError});
}

}  // namespace glowmere::engine
