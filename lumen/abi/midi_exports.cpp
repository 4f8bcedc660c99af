// Module midi: the virtual input ports, the event streams, and the stored bindings the engine
// carries out when their event arrives.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "effect_export_support.h"
#include "engine/midi.h"
#include "lumen_wire.h"
#include "wire_checks.h"
#include "wire_free.h"

namespace {

using lumen::FailureReply;
using lumen::Message;

// The tag decides which member of the `kind` union holds the id, so only that member is read. The
// parts of `uniqueId` are, in order, whether it is a number, the text and the number: a String id
// "A" gives {false, "A", 0} and a Number id 7 gives {true, {}, 7}.
lumen::MidiPortId portFromWire(const wire_cst_midi_port_id& port) {
  lumen::MidiPortId id{lumen::wireText(port.name), {}};
  switch (port.unique_id.tag) {
    case WIRE_MIDI_PORT_UNIQUE_ID_STRING:
      id.uniqueId = {false, lumen::wireText(port.unique_id.kind.String.field0), 0};
      break;
    case WIRE_MIDI_PORT_UNIQUE_ID_NUMBER:
      id.uniqueId = {true, {}, port.unique_id.kind.Number.field0};
      break;
    default:
      // A tag outside the two known values leaves no union member that may be read, so the
      // conversion ends here with the tag in the message.
      throw lumen::EngineFailure("MIDI port unique id tag " + std::to_string(port.unique_id.tag) +
                                 " out of range");
  }
  return id;
}

// The channel and number are passed on as they arrive, with no range check at this point; a bad
// port tag fails the whole event through portFromWire.
lumen::MidiEvent eventFromWire(const wire_cst_midi_event& event) {
  return lumen::MidiEvent{portFromWire(event.port), event.channel, event.number};
}

// Activating a scene is the one action accepted. The tag is checked before the event is converted
// and before the union is read, so `ActivateScene` is touched only when it is the member in use.
lumen::MidiBinding bindingFromWire(const wire_cst_midi_binding& binding) {
  if (binding.action.tag != WIRE_MIDI_ACTION_ACTIVATE_SCENE) {
    throw lumen::EngineFailure("MIDI action tag " + std::to_string(binding.action.tag) + " out of range");
  }
  return lumen::MidiBinding{eventFromWire(binding.event), binding.action.kind.ActivateScene.field0};
}

// Adapts a converter that takes a reference to readArgument, which hands over a pointer;
// wire::required stands between the two under the name "MIDI argument". The converter is captured
// by copy, so the inner function does not depend on this call's parameters.
template <typename Tree, typename Convert>
auto readRequired(Tree* tree, Convert convert) {
  return lumen::readArgument(
      tree, [convert](const Tree* value) { return convert(lumen::wire::required(value, "MIDI argument")); });
}

// Mirrors portFromWire as [name, [tag, id]], where tag 1 goes with a number and 0 with a text. A
// port "Pad" with the text id "Pad" becomes ["Pad", [0, "Pad"]]; with the number id 7 it becomes
// ["Pad", [1, 7]].
Message portReply(const lumen::MidiPortId& port) {
  const lumen::MidiPortUniqueId& unique = port.uniqueId;
  return Message::list(
      {Message::text(port.name),
       unique.isNumber
           ? Message::list({Message::integer(1), Message::integer(static_cast<std::int64_t>(unique.number))})
           : Message::list({Message::integer(0), Message::text(unique.text)})});
}

// Positions carry the meaning, so the order port, channel, number must stay: channel 2 and number
// 60 on a port P give [P, 2, 60], with P in the form portReply builds.
Message eventReply(const lumen::MidiEvent& event) {
  return Message::list(
      {portReply(event.port), Message::integer(event.channel), Message::integer(event.number)});
}

// The action is written as [0, scene id]. The 0 is fixed because a binding holds no other kind of
// action; scene 5 gives [event, [0, 5]].
Message bindingReply(const lumen::MidiBinding& binding) {
  return Message::list({eventReply(binding.event),
                        Message::list({Message::integer(0), Message::integer(binding.activateSceneId)})});
}

// The order of the ports is kept, and no ports give an empty list rather than null.
Message portsReply(const std::vector<lumen::MidiPortId>& ports) {
  return lumen::listOf(ports, portReply);
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__create_midi_event_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  // Attached before the call returns, so no event that arrives after it is missed; a world that
  // cannot be read fails the opening call.
  const std::optional<std::int64_t> sink_port = lumen::takeSinkPort(sink);
  // Carries a failed attachment from here to the callback given to openStream below; it stays
  // empty when the listener was added.
  std::string failure;
  if (sink_port) {
    try {
      // The listener outlives this call, so it captures the port number by value and looks up the
      // poster again for each event. It returns the result of the post, which tells the caller of
      // the listener whether the event was accepted.
      lumen::root().world().midi().addListener([sink = *sink_port](const lumen::MidiEvent& event) {
        return lumen::root().poster().post(sink, lumen::successReply(eventReply(event)));
      });
    } catch (const std::exception& refused) {
      // The text is copied because the exception object ends with this handler, while the callback
      // may need the message afterwards.
      failure = refused.what();
    }
  }
  // Called in every case, also without a sink port or after a failed attachment, so that the
  // opening call on `port` is handled in one place. The stored text is thrown again inside the
  // callback, as an EngineFailure.
  lumen::openStream(__func__, port, sink_port, "MIDI event", [failure](std::int64_t) {
    if (!failure.empty()) {
      throw lumen::EngineFailure(failure);
    }
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_port_id_available(int64_t port) {
  // The world is looked up inside the work, not before it, so a failure to read it arises where
  // answerAsync runs the function.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return portsReply(lumen::root().world().midi().available()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_port_id_connected(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return portsReply(lumen::root().world().midi().connected()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_port_id_connect(
    int64_t port, wire_cst_midi_port_id* id) {
  // The capture is initialised while the arguments of answerAsync are being built, so the wire
  // structure is converted before the work can start. The work itself touches only the converted
  // copy, and asks for it with get().
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = readRequired(id, portFromWire)] {
    lumen::root().world().midi().connect(id.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_port_id_disconnect(
    int64_t port, wire_cst_midi_port_id* id) {
  // As with connect, the port is converted up front and success is answered with null.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = readRequired(id, portFromWire)] {
    lumen::root().world().midi().disconnect(id.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_binding_list(int64_t port) {
  // An engine without bindings answers with an empty list; otherwise each element is [event, [0,
  // scene id]].
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().world().midi().bindings(), bindingReply); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_binding_add(
    int64_t port, wire_cst_midi_binding* binding) {
  // A binding with an unknown action tag fails in bindingFromWire, so there is then no converted
  // value to add.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [binding = readRequired(binding, bindingFromWire)] {
                       lumen::root().world().midi().addBinding(binding.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_binding_remove(
    int64_t port, wire_cst_midi_binding* binding) {
  // The binding to remove is described by its whole content, event and scene id, since the wire
  // form has no separate key for it.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [binding = readRequired(binding, bindingFromWire)] {
                       lumen::root().world().midi().removeBinding(binding.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__midi__midi_binding_for_event(
    int64_t port, wire_cst_midi_event* event) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [event = readRequired(event, eventFromWire)] {
                       const std::optional<lumen::MidiBinding> binding =
                           lumen::root().world().midi().bindingFor(event.get());
                       // Null says that no binding was found for the event; it is an ordinary
                       // answer, not an error.
                       return binding ? bindingReply(*binding) : Message::null();
                     });
}

// Test aid: an event arriving on a port now, as if a controller had sent it.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__testing__inject_midi_event(
    wire_cst_midi_event* event) {
  // There is no reply port here, so an event that could not be converted is dropped by the check
  // below without a reply or a log line.
  const auto value = readRequired(event, eventFromWire);
  if (!value.value) {
    return;
  }
  try {
    lumen::root().world().midi().deliver(*value.value);
  } catch (const std::exception& failure) {
    // No call answers for the event: a world that cannot be read is told in the engine's log.
    lumen::root().log().write(lumen::LogLevel::kWarn, "midi", failure.what());
  }
}

// Test aid: the input ports that exist from now on, one per name, each identified by its name.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__testing__replace_available_midi_ports(
    wire_cst_list_String* names) {
  // `list` holds the wire list from here on, and the names are read through it. A null argument
  // leaves `ports` empty and still reaches replaceAvailable, so it has the same effect as an empty
  // list.
  const auto list = lumen::takeWire(names);
  std::vector<lumen::MidiPortId> ports;
  if (list) {
    for (wire_cst_list_prim_u_8_strict* const& name : lumen::wire::elements(list.get(), "names")) {
      const std::string text = lumen::wireText(name);
      // The name serves twice: "Pad" gives the port {"Pad", {false, "Pad", 0}}, that is, a text id
      // equal to the name. Repeated names are not merged here.
      ports.push_back(lumen::MidiPortId{text, {false, text, 0}});
    }
  }
  try {
    lumen::root().world().midi().replaceAvailable(std::move(ports));
  } catch (const std::exception& failure) {
    // No call answers: a world that cannot be read is told in the engine's log.
    lumen::root().log().write(lumen::LogLevel::kWarn, "midi", failure.what());
  }
}
