// Test aids: the smallest asynchronous and synchronous calls, answered the way every engine
// operation answers, so the bridge's round trip can be measured and checked on its own; echoes
// of argument trees, so the application's encoders can be checked against what the engine reads;
// app events emitted on demand; and the injectors: failures armed for an operation, the engine
// status, a device's health and effect errors set or posted on demand, discovery ended with an
// error, and the record of the operations called.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cobject_tree.h"
#include "effect_export_support.h"
#include "engine/app_events.h"
#include "engine/effect_errors.h"
#include "engine/fixture_discovery.h"
#include "engine/fixture_preview.h"
#include "engine/message.h"
#include "library_root.h"
#include "lumen_wire.h"
#include "mix_scene_wire.h"
#include "wire_checks.h"
#include "wire_free.h"
#include "wire_reply_form.h"

namespace {

// Takes the tree over and answers with its reply form from a worker thread; the tree is freed
// with the job.
template <typename Tree>
void echoTree(int64_t port, void* tree) {
  // The cast trusts the caller: `tree` must really point to a `Tree`. A shared_ptr keeps the
  // lambda below copyable, and whichever copy of it goes last frees the tree through WireDeleter.
  std::shared_ptr<Tree> owned(static_cast<Tree*>(tree), lumen::WireDeleter{});
  lumen::root().queues().pool().submit([port, owned] {
    lumen::root().poster().post(port, lumen::successReply(lumen::optionalReplyForm(owned.get())));
  });
}

using Echo = void (*)(int64_t, void*);

// By lumen_wire_kind.
constexpr Echo kEchoes[] = {
    echoTree<wire_cst_audio_config>,
    echoTree<wire_cst_color_modifier>,
    echoTree<wire_cst_color_reference>,
    echoTree<wire_cst_curve>,
    echoTree<wire_cst_curve_parameters>,
    echoTree<wire_cst_effect>,
    echoTree<wire_cst_effect_color>,
    echoTree<wire_cst_effect_color_scheme>,
    echoTree<wire_cst_effect_item>,
    echoTree<wire_cst_effect_mix>,
    echoTree<wire_cst_effect_mix_item>,
    echoTree<wire_cst_fixture>,
    echoTree<wire_cst_fixture_device>,
    echoTree<wire_cst_fixture_result>,
    echoTree<wire_cst_midi_binding>,
    echoTree<wire_cst_midi_event>,
    echoTree<wire_cst_midi_port_id>,
    echoTree<wire_cst_onboarding_state>,
    echoTree<wire_cst_rgb_color>,
    echoTree<wire_cst_scene>,
    echoTree<wire_cst_strip_fixture>,
    echoTree<wire_cst_ui_config>,
    echoTree<int64_t>,
    echoTree<float>,
    echoTree<wire_cst_list_String>,
    echoTree<wire_cst_list_channel>,
    echoTree<wire_cst_list_effect_color>,
    echoTree<wire_cst_list_effect_parameter>,
    echoTree<wire_cst_list_key>,
    echoTree<wire_cst_list_layer>,
    echoTree<wire_cst_list_layer_transform>,
    echoTree<wire_cst_list_mapped_device>,
    echoTree<wire_cst_list_prim_i_64_strict>,
    echoTree<wire_cst_list_prim_u_8_strict>,
    echoTree<wire_cst_list_record_color_role_rgb_color>,
    echoTree<wire_cst_list_record_string_effect_mix>,
    echoTree<wire_cst_list_record_string_fixture_state>,
};

// Kinds are used directly as indexes, so the table must reach exactly to the last kind. This
// checks the length only: two entries in swapped places would still compile, and each would then
// cast the tree to the wrong structure. A new kind needs its entry at its own position.
static_assert(std::size(kEchoes) == LUMEN_WIRE_LIST_RECORD_STRING_FIXTURE_STATE + 1,
              "one echo per wire kind");

}  // namespace

// The value is captured by copy and posted from a pool thread, so the call itself returns without
// waiting for the answer.
extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo(int64_t port, int64_t value) {
  lumen::root().queues().pool().submit([port, value] {
    lumen::root().poster().post(port, lumen::successReply(lumen::Message::integer(value)));
  });
}

// The synchronous counterpart of `echo`: the same reply form, but built on the calling thread and
// returned as an object instead of being posted to a port.
extern "C" lumen_cobject* qxbgen_glowmere_wire__qxroot__api__testing__echo_sync(int64_t value) {
  return lumen::newSyncReply(lumen::successReply(lumen::Message::integer(value)));
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo_wire(int64_t port, int32_t kind,
                                                                      void* tree) {
  // The table has 37 entries, so kinds 0 to 36 pass; 37 or -1 is answered with "unknown wire kind"
  // and the number. The sign is tested before the cast to an unsigned type.
  if (kind < 0 || static_cast<std::size_t>(kind) >= std::size(kEchoes)) {
    // The refusal is posted from a pool thread, just as a successful echo is, so the application
    // waits on the port in the same way for both.
    lumen::root().queues().pool().submit([port, kind] {
      lumen::root().poster().post(port, lumen::errorReply("unknown wire kind " + std::to_string(kind)));
    });
    return;
  }
  // From here `echoTree` owns the tree and answers the port.
  kEchoes[kind](port, tree);
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo_scalars(int64_t port, uint64_t u64,
                                                                         int64_t i64, int32_t i32,
                                                                         uint32_t u32, uint16_t u16,
                                                                         uint8_t u8, bool flag, float f32,
                                                                         double f64) {
  using lumen::Message;
  // The entries follow the order of the parameters. Integers travel as signed 64-bit values, so a
  // `u64` above the signed maximum arrives negative with the same bits: 18446744073709551615 is
  // read back as -1. The narrower unsigned types widen without change, so a `u32` of 4294967295
  // stays positive. `f32` is sent as a real like `f64`.
  Message reply =
      Message::list({Message::integer(static_cast<int64_t>(u64)), Message::integer(i64),
                     Message::integer(i32), Message::integer(u32), Message::integer(u16),
                     Message::integer(u8), Message::boolean(flag), Message::real(f32), Message::real(f64)});
  // The reply is built on the calling thread and moved into the job, which then only wraps and
  // posts it.
  lumen::root().queues().pool().submit(
      [port, reply = std::move(reply)] { lumen::root().poster().post(port, lumen::successReply(reply)); });
}

// There is no port and no reply: the event is emitted directly from the calling thread.
extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__emit_scene_changed(int64_t scene_id) {
  lumen::root().appEvents().emit(lumen::AppEvents::sceneChanged(scene_id));
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__emit_fixture_device_health_changed(
    wire_cst_list_prim_u_8_strict* device) {
  // The device text is read while `owned` still holds it; the wire list is given up when the
  // function returns.
  const auto owned = lumen::takeWire(device);
  lumen::root().appEvents().emit(lumen::AppEvents::fixtureDeviceHealthChanged(lumen::wireText(owned.get())));
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__inject_failure(
    wire_cst_list_prim_u_8_strict* operation, int32_t kind, wire_cst_list_prim_u_8_strict* message) {
  // Both texts are taken over before either is read, so both are released on the way out even if a
  // later step throws.
  const auto name = lumen::takeWire(operation);
  const auto text = lumen::takeWire(message);
  // Kind 1 arms a panic; every other value, 0 and negatives included, arms an engine error.
  lumen::root().faults().arm(lumen::wireText(name.get()),
                             lumen::FaultInjector::Fault{kind == 1 ? lumen::FaultInjector::Kind::kPanic
                                                                   : lumen::FaultInjector::Kind::kEngineError,
                                                         lumen::wireText(text.get())});
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__set_engine_status(
    int32_t status, int32_t error, wire_cst_list_prim_u_8_strict* description) {
  // Taken over whatever the status is, although only the error branch reads it, so the list is
  // released in the other two cases as well.
  const auto text = lumen::takeWire(description);
  using Status = lumen::EngineStatus;
  // 0 means stopped and 1 running; any other number, not just 2, sets the error status. There
  // `error` counts only as zero or not zero: 0 makes the first field of Status::Error true, and
  // any other value makes it false.
  switch (status) {
    case 0:
      lumen::root().status().set(Status::Kind::kStopped);
      break;
    case 1:
      lumen::root().status().set(Status::Kind::kRunning);
      break;
    default:
      lumen::root().status().set(Status::Kind::kError,
                                 Status::Error{error == 0, lumen::wireText(text.get())});
  }
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__set_fixture_device_health(
    wire_cst_list_prim_u_8_strict* device, int32_t health, wire_cst_list_String* texts) {
  const auto id = lumen::takeWire(device);
  const auto list = lumen::takeWire(texts);
  lumen::FixtureHealth value;
  // Only 1 to 3 are cast to the enum; 0, negatives and larger numbers all read as ok, so a health
  // of 7 does not produce an undefined kind.
  value.kind = health >= 1 && health <= 3 ? static_cast<lumen::FixtureHealth::Kind>(health)
                                          : lumen::FixtureHealth::Kind::ok;
  // A null list stands for no texts. It has to be tested first because `elements` throws on null.
  if (list) {
    for (wire_cst_list_prim_u_8_strict* const& text : lumen::wire::elements(list.get(), "texts")) {
      value.warnings.push_back(lumen::wireText(text));
    }
  }
  // The texts mean different things by kind. Unreachable and error keep the first text as the
  // reason and drop the rest: "no link" and "slow" give the reason "no link" and no warnings. With
  // no texts the reason is empty. Ok drops them all, and the remaining kind keeps the whole list
  // as warnings.
  if (value.kind == lumen::FixtureHealth::Kind::unreachable ||
      value.kind == lumen::FixtureHealth::Kind::error) {
    // Copied before the list is cleared, since `front` refers to an element of it.
    value.reason = value.warnings.empty() ? std::string() : value.warnings.front();
    value.warnings.clear();
  } else if (value.kind == lumen::FixtureHealth::Kind::ok) {
    value.warnings.clear();
  }
  try {
    lumen::root().world().health().set(lumen::wireText(id.get()), std::move(value));
  } catch (const std::exception& failure) {
    // No call answers: a world that cannot be read is told in the engine's log.
    lumen::root().log().write(lumen::LogLevel::kWarn, "testing", failure.what());
  }
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__post_effect_error(
    int32_t kind, wire_cst_list_prim_u_8_strict* effect_id, wire_cst_list_prim_u_8_strict* message,
    wire_cst_list_prim_i_64_strict* line_numbers) {
  const auto id = lumen::takeWire(effect_id);
  const auto text = lumen::takeWire(message);
  const auto lines = lumen::takeWire(line_numbers);
  // Kinds 0 to 4 are cast to the enum; anything else, such as -1 or 5, is reported as an internal
  // error.
  lumen::EffectError error{kind >= 0 && kind <= 4 ? static_cast<lumen::EffectErrorKind>(kind)
                                                  : lumen::EffectErrorKind::internalError,
                           lumen::wireText(id.get()),
                           lumen::wireText(text.get()),
                           {}};
  // A null list is allowed and leaves the error without line numbers.
  if (lines) {
    for (const std::int64_t line : lumen::idsFromWire(lines.get())) {
      // The wire carries 64-bit numbers and the error 32-bit ones, so only the low 32 bits
      // survive: 4294967297 would become 1.
      error.lineNumbers.push_back(static_cast<std::int32_t>(line));
    }
  }
  lumen::root().effectErrors().report(error);
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__fail_discovery(
    wire_cst_list_prim_u_8_strict* message) {
  // Held by `text` for the length of the call, so the message can be read before the wire list is
  // released.
  const auto text = lumen::takeWire(message);
  lumen::root().world().discovery().fail(lumen::wireText(text.get()));
}

extern "C" lumen_cobject* qxbgen_glowmere_wire__qxroot__api__testing__take_operation_calls() {
  std::vector<lumen::Message> names;
  // The names keep the order in which `take` hands them over. If there are none, the reply is an
  // empty list, not null.
  for (const std::string& name : lumen::root().operations().take()) {
    names.push_back(lumen::Message::text(name));
  }
  return lumen::newSyncReply(lumen::successReply(lumen::Message::list(std::move(names))));
}

// Returns the bare number instead of a reply object, so the caller has nothing to unpack.
extern "C" int64_t qxbgen_glowmere_wire__qxroot__api__testing__live_preview_count() {
  return lumen::FixturePreviewObject::liveCount();
}
