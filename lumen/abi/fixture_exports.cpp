// Modules fixture and strip_fixture: stored fixtures, edit mode, and the mapping operations, each
// answering with a new value.
#include <string>

#include "effect_export_support.h"
#include "engine/fixture_module.h"
#include "engine/strip_fixture.h"
#include "fixture_wire.h"
#include "lumen_wire.h"
#include "mix_scene_wire.h"

namespace {

using lumen::answerSync;
using lumen::FailureReply;
using lumen::Message;

// Used by the exports that receive a plain fixture; those that receive a strip go through
// readStrip. Both give the same engine type, so the code after them can treat the two alike.
lumen::Argument<lumen::Fixture> readFixture(wire_cst_fixture* fixture) {
  return lumen::readArgument(fixture,
                             [](const wire_cst_fixture* value) { return lumen::fixtureFromWire(value); });
}

// A strip has no engine type of its own here: it is read as the fixture it wraps.
lumen::Argument<lumen::Fixture> readStrip(wire_cst_strip_fixture* strip) {
  return lumen::readArgument(strip, [](const wire_cst_strip_fixture* value) {
    // Null is passed on as null. Taking the address of the member through a null strip would be
    // undefined behaviour and could hide the missing argument from fixtureFromWire.
    return lumen::fixtureFromWire(value == nullptr ? nullptr : &value->fixture);
  });
}

// Wraps the fixture in a list of one, because a strip is a record whose single field is the
// fixture. Sending the fixture's list bare would make the receiver take its first field for the
// whole fixture.
Message stripReply(const lumen::Fixture& fixture) {
  return Message::list({lumen::fixtureReply(fixture)});
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture__fixture_all(int64_t port) {
  // An empty store gives an empty list, since listOf maps whatever all() returns.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().fixtures().all(), lumen::fixtureReply); });
}

extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__fixture__fixture_create(
    wire_cst_list_prim_u_8_strict* name) {
  // The name is converted before answerSync and outlives the lambda, which is why it can be
  // captured by reference. The new fixture is returned without being stored; fixture_write does
  // that.
  const auto text = lumen::readText(name);
  return answerSync(__func__, FailureReply::kPanic,
                    [&text] { return lumen::fixtureReply(lumen::FixtureModule::create(text.get())); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture__fixture_delete(
    int64_t port, wire_cst_fixture* fixture) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [fixture = readFixture(fixture)] {
    // Unlike the other deletes, this one answers with a list: the scene items that remove returns.
    // Only the fixture's id is used, so its other fields need not be current.
    return lumen::sceneItemsReply(lumen::root().fixtures().remove(fixture.get().id));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture__fixture_write(
    int64_t port, wire_cst_fixture* fixture) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [fixture = readFixture(fixture)] {
    // Passes the whole value to the store, in contrast to delete and the edit mode calls, which
    // need just the id.
    lumen::root().fixtures().write(fixture.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture__fixture_enter_edit_mode(
    int64_t port, wire_cst_fixture* fixture) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [fixture = readFixture(fixture)] {
    // Edit mode is tied to the fixture's id, not to the value passed in, so unsaved changes in
    // that value are not applied by this call. fixture_exit_edit_mode takes the same id to end it.
    lumen::root().fixtures().enterEditMode(fixture.get().id);
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture__fixture_exit_edit_mode(
    int64_t port, wire_cst_fixture* fixture) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [fixture = readFixture(fixture)] {
    lumen::root().fixtures().exitEditMode(fixture.get().id);
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_new_from_fixture(wire_cst_fixture* fixture) {
  // Turning a fixture into a strip only changes the outer wrapping of the reply; no field is
  // altered and nothing is stored.
  const auto value = readFixture(fixture);
  return answerSync(__func__, FailureReply::kPanic, [&value] { return stripReply(value.get()); });
}

extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_id(
    wire_cst_strip_fixture* strip) {
  const auto value = readStrip(strip);
  // A strip's id is the id of the fixture inside it, so the two can be used interchangeably to
  // address the stored entry.
  return answerSync(__func__, FailureReply::kPanic, [&value] { return Message::text(value.get().id); });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_mapped_devices(
    wire_cst_strip_fixture* strip) {
  const auto value = readStrip(strip);
  return answerSync(__func__, FailureReply::kPanic,
                    [&value] { return lumen::mappedDevicesReply(value.get().mappedDevices); });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_add_device(wire_cst_strip_fixture* strip,
                                                                           wire_cst_fixture_device* device,
                                                                           uintptr_t x, uintptr_t width,
                                                                           bool reversed) {
  // Strip and device are both converted before the reply is computed, and the lambda borrows them.
  // The edited strip comes back as a new value: the caller must use it in place of the old one and
  // pass it to strip_fixture_write to keep the change.
  const auto value = readStrip(strip);
  const auto added = lumen::readArgument(
      device, [](const wire_cst_fixture_device* tree) { return lumen::deviceFromWire(tree); });
  return answerSync(__func__, FailureReply::kEngineError, [&] {
    // x and width are unsigned here, while adjust_mapping_size takes them as signed 64-bit values,
    // so a negative position cannot be expressed when adding.
    return stripReply(lumen::StripFixture::addDevice(value.get(), added.get(), x, width, reversed));
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_adjust_mapping_size(
    wire_cst_strip_fixture* strip, int64_t index, int64_t x, int64_t width, int64_t device_light_count) {
  const auto value = readStrip(strip);
  // Index, position and sizes are passed on unchanged; an exception from adjustMappingSize becomes
  // an engine error reply, and the strip held by the application stays as it was.
  return answerSync(__func__, FailureReply::kEngineError, [&] {
    return stripReply(
        lumen::StripFixture::adjustMappingSize(value.get(), index, x, width, device_light_count));
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_remove_device(wire_cst_strip_fixture* strip,
                                                                              int64_t index) {
  const auto value = readStrip(strip);
  // The index refers to the strip value sent with this call. After a removal the caller should
  // take its indexes from the returned strip, not from the one it sent.
  return answerSync(__func__, FailureReply::kEngineError,
                    [&] { return stripReply(lumen::StripFixture::removeDevice(value.get(), index)); });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_reorder_devices(wire_cst_strip_fixture* strip,
                                                                                int64_t old_index,
                                                                                int64_t new_index) {
  const auto value = readStrip(strip);
  // Works on the value alone like the other mapping edits, so several can be chained by feeding
  // each returned strip into the next call before a single write.
  return answerSync(__func__, FailureReply::kEngineError, [&] {
    return stripReply(lumen::StripFixture::reorderDevices(value.get(), old_index, new_index));
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_set_flipped(wire_cst_strip_fixture* strip,
                                                                            int64_t index, bool flipped) {
  const auto value = readStrip(strip);
  // flipped is the state to set, not a request to toggle, so the caller states the wanted result
  // outright.
  return answerSync(__func__, FailureReply::kEngineError,
                    [&] { return stripReply(lumen::StripFixture::setFlipped(value.get(), index, flipped)); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_write(
    int64_t port, wire_cst_strip_fixture* strip) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [strip = readStrip(strip)] {
    // Strips share the fixture store: the unwrapped fixture goes through the same write as
    // fixture_write and is afterwards listed by fixture_all like any other.
    lumen::root().fixtures().write(strip.get());
    return Message::null();
  });
}
