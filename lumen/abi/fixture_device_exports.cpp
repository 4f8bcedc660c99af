// Modules fixture_device and fixture_discovery: stored devices with their current health, the
// search of the simulated network, and pairing.
#include <string>

#include "effect_export_support.h"
#include "engine/fixture_device_module.h"
#include "fixture_wire.h"
#include "lumen_wire.h"

namespace {

using lumen::answerSync;
using lumen::FailureReply;
using lumen::Message;

// Shared by the device exports below. They call it on the caller's thread and hand the result to
// the job, which therefore never touches the wire struct.
lumen::Argument<lumen::FixtureDevice> readDevice(wire_cst_fixture_device* device) {
  return lumen::readArgument(
      device, [](const wire_cst_fixture_device* value) { return lumen::deviceFromWire(value); });
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_all(
    int64_t port) {
  // Each stored device passes through deviceReply, so one entry has the same shape as the single
  // device that fixture_device_refresh_config sends.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().devices().all(), lumen::deviceReply); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_add(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [device = readDevice(device)] {
    // The complete device is passed on here, whereas delete, refresh and brightness use only its
    // id to find the stored one.
    lumen::root().devices().add(device.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_delete(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [device = readDevice(device)] {
    // Only the id counts, so a device value that has gone stale in the application still names the
    // entry to remove.
    lumen::root().devices().remove(device.get().id);
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_network_address(
    wire_cst_fixture_device* device) {
  // The device is kept in a local and captured by reference, which holds because the reply is
  // finished before this function returns. The address is worked out from the value passed in,
  // without consulting the stored devices.
  const auto value = readDevice(device);
  return answerSync(__func__, FailureReply::kPanic,
                    [&value] { return lumen::addressReply(lumen::networkAddress(value.get())); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_refresh_config(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [device = readDevice(device)] {
    const std::optional<lumen::FixtureDevice> stored = lumen::root().devices().refreshConfig(device.get().id);
    // An empty optional is answered with null as an ordinary success, so the application must
    // expect either a device or null and not wait for an error.
    return stored ? lumen::deviceReply(*stored) : Message::null();
  });
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_set_max_brightness(
    int64_t port, wire_cst_fixture_device* device, float max_brightness) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [device = readDevice(device), max_brightness] {
                       lumen::root().devices().setMaxBrightness(device.get().id, max_brightness);
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__start_discovery(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  // takeSinkPort runs before openStream is entered, so the sink's text is read during the call.
  // Two ports are in play: port answers the call itself, while sink_port receives the results.
  lumen::openStream(__func__, port, lumen::takeSinkPort(sink), "discovery", [](std::int64_t sink_port) {
    // Both callbacks copy sink_port, because start may keep them longer than this lambda's frame
    // lives. Results and error messages share that one port and are told apart by their success or
    // error wrapping.
    lumen::root().world().discovery().start(
        [sink_port](const lumen::FixtureResult& result) {
          // Returning the outcome of post tells the search whether the result was delivered; post
          // reports false when the port is closed.
          return lumen::root().poster().post(sink_port, lumen::successReply(lumen::resultReply(result)));
        },
        [sink_port](const std::string& message) {
          lumen::root().poster().post(sink_port, lumen::errorReply(message));
        });
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__stop_discovery(
    int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [] {
    // Stops the search through the same discovery object that start_discovery used, so no handle
    // or sink has to be passed in.
    lumen::root().world().discovery().stop();
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__fixture_result_pair(
    int64_t port, wire_cst_fixture_result* result) {
  const auto found = lumen::readArgument(
      result, [](const wire_cst_fixture_result* value) { return lumen::resultFromWire(value); });
  // The result was converted above, on the caller's thread, and the job takes its own copy of it.
  // The value returned by pair travels in the reply, and an exception is answered in the kPanic
  // form instead.
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [found] {
    return lumen::pairingReply(lumen::root().world().discovery().pair(found.get()));
  });
}
