// Modules fixture_device and fixture_discovery: stored devices with their current health, the
// search of the simulated network, and pairing.
#include <algorithm>
#include <string>

#include "effect_export_support.h"
#include "engine/device_store.h"
#include "engine/reply_poster.h"
#include "engine/simulated_world.h"
#include "fixture_wire.h"
#include "lumen_wire.h"
#include "store/store.h"

namespace {

using lumen::answerSync;
using lumen::FailureReply;
using lumen::Message;

lumen::Argument<lumen::FixtureDevice> readDevice(wire_cst_fixture_device* device) {
  return lumen::readArgument(
      device, [](const wire_cst_fixture_device* value) { return lumen::deviceFromWire(value); });
}

std::string noStoredDevice(const std::string& id) {
  return "no stored fixture device " + id;
}

// The stored devices, each with the health it has now.
std::vector<lumen::FixtureDevice> storedDevices() {
  std::vector<lumen::FixtureDevice> devices = lumen::Store::instance().use(lumen::readDevices);
  lumen::DeviceHealth& health = lumen::SimulatedWorld::instance().health();
  for (lumen::FixtureDevice& device : devices) {
    device.health = health.of(device.id);
  }
  return devices;
}

std::optional<lumen::FixtureDevice> storedDevice(const std::string& id) {
  const std::vector<lumen::FixtureDevice> devices = storedDevices();
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [&id](const lumen::FixtureDevice& device) { return device.id == id; });
  return found == devices.end() ? std::nullopt : std::optional<lumen::FixtureDevice>(*found);
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_all(
    int64_t port) {
  lumen::answerAsync(port, FailureReply::kEngineError,
                     [] { return lumen::listOf(storedDevices(), lumen::deviceReply); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_add(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(port, FailureReply::kEngineError, [device = readDevice(device)] {
    lumen::Store::instance().use(
        [&device](lumen::Database& database) { lumen::putDevice(database, device.get()); });
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_delete(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(port, FailureReply::kEngineError, [device = readDevice(device)] {
    const std::string id = device.get().id;
    lumen::Store::instance().use([&id](lumen::Database& database) { lumen::removeDevice(database, id); });
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_network_address(
    wire_cst_fixture_device* device) {
  const auto value = readDevice(device);
  return answerSync(FailureReply::kPanic,
                    [&value] { return lumen::addressReply(lumen::networkAddress(value.get())); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_refresh_config(
    int64_t port, wire_cst_fixture_device* device) {
  lumen::answerAsync(port, FailureReply::kEngineError, [device = readDevice(device)] {
    const std::optional<lumen::FixtureDevice> stored = storedDevice(device.get().id);
    return stored ? lumen::deviceReply(*stored) : Message::null();
  });
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_device__fixture_device_set_max_brightness(
    int64_t port, wire_cst_fixture_device* device, float max_brightness) {
  lumen::answerAsync(port, FailureReply::kEngineError, [device = readDevice(device), max_brightness] {
    std::optional<lumen::FixtureDevice> stored = storedDevice(device.get().id);
    if (!stored) {
      throw lumen::EngineFailure(noStoredDevice(device.get().id));
    }
    stored->maxBrightness = std::clamp(max_brightness, 0.0F, 1.0F);
    lumen::Store::instance().use(
        [&stored](lumen::Database& database) { lumen::putDevice(database, *stored); });
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__start_discovery(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  lumen::openStream(port, lumen::takeSinkPort(sink), "discovery", [](std::int64_t sink_port) {
    lumen::SimulatedWorld::instance().discovery().start([sink_port](const lumen::FixtureResult& result) {
      return lumen::postReply(sink_port, lumen::successReply(lumen::resultReply(result)));
    });
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__stop_discovery(
    int64_t port) {
  lumen::answerAsync(port, FailureReply::kEngineError, [] {
    lumen::SimulatedWorld::instance().discovery().stop();
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_discovery__fixture_result_pair(
    int64_t port, wire_cst_fixture_result* result) {
  const auto found = lumen::readArgument(
      result, [](const wire_cst_fixture_result* value) { return lumen::resultFromWire(value); });
  lumen::answerAsync(port, FailureReply::kPanic, [found] {
    return lumen::pairingReply(lumen::SimulatedWorld::instance().discovery().pair(found.get()));
  });
}
