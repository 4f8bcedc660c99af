/*
 * Turns a JSON description, or a built-in one, into the simulated world of devices, health
 * changes, MIDI ports, audio devices and timings. load picks the source, fromJson parses it, and
 * readWorld hands each section to its own reader. Optional members fall back to defaults, while
 * members that are present are checked for range and known words before they are stored. Problems
 * found on the way, whether in the file, the JSON or a value, leave as SimulationError through
 * refuse.
 */
#include "engine/simulation.h"

#include <cstdlib>
#include <limits>

#include "engine/engine_failure.h"
#include "engine/json.h"
#include "engine/whole_file.h"

namespace lumen {

namespace {

// One day, 86,400,000 ms, is the upper limit for every time read from the file.
constexpr std::int64_t kMaxMilliseconds = 24LL * 60 * 60 * 1000;

// Being noreturn, it lets readers such as readOutcome end in a refusal without a return value.
[[noreturn]] void refuse(const std::string& what) {
  throw SimulationError("simulation file: " + what);
}

// Both bounds are allowed. Callers rely on this check before they cast to narrower types, where a
// port of 65536 would otherwise wrap to 0.
std::int64_t integerIn(const json::Value& value, std::string_view what, std::int64_t low, std::int64_t high) {
  const std::int64_t number = value.asInteger(what);
  if (number < low || number > high) {
    refuse(std::string(what) + " must be from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return number;
}

// The fallback serves only an absent member; one that is present still has to be a string.
std::string textOr(const json::Value& object, std::string_view member, std::string fallback) {
  const json::Value* value = object.find(member);
  return value != nullptr ? value->asString(member) : std::move(fallback);
}

std::int64_t integerOr(const json::Value& object, std::string_view member, std::int64_t low,
                       std::int64_t high, std::int64_t fallback) {
  const json::Value* value = object.find(member);
  return value != nullptr ? integerIn(*value, member, low, high) : fallback;
}

// Lives as long as the program, because arrayOr returns a reference and a local empty array would
// be gone by then.
const json::Array kNoElements;

const json::Array& arrayOr(const json::Value& object, std::string_view member) {
  const json::Value* value = object.find(member);
  return value != nullptr ? value->asArray(member) : kNoElements;
}

PairingOutcome readOutcome(const json::Value& value, FixtureType type) {
  static constexpr std::string_view kFailedPrefix = "failed:";
  const std::string& text = value.asString("pairing");
  if (text == "paired") {
    return {};
  }
  if (text == "notInPairingMode") {
    if (type != FixtureType::nanoleaf) {
      refuse("only a Nanoleaf device answers notInPairingMode");
    }
    return {PairingOutcome::Kind::notInPairingMode, {}};
  }
  // The text after the prefix is the reason, without its leading blanks: "failed: no answer" gives
  // "no answer". If only blanks follow, the search finds nothing and the erase empties the reason.
  if (text.rfind(kFailedPrefix, 0) == 0) {
    std::string reason = text.substr(kFailedPrefix.size());
    reason.erase(0, reason.find_first_not_of(' '));
    return {PairingOutcome::Kind::failed, reason};
  }
  refuse("unknown pairing outcome \"" + text + "\"");
}

// Only the id is required. The type is read early because the default model and the allowed
// pairing outcomes depend on it.
SimulatedDevice readDevice(const json::Value& value) {
  SimulatedDevice device;
  device.id = value.member("id").asString("id");
  const std::string type = textOr(value, "type", "wled");
  if (type != "nanoleaf" && type != "wled") {
    refuse("device type must be nanoleaf or wled");
  }
  device.type = type == "nanoleaf" ? FixtureType::nanoleaf : FixtureType::wled;
  device.name = textOr(value, "name", device.id);
  device.model = textOr(value, "model", type == "nanoleaf" ? "Light Panels" : "WLED strip");
  device.ipAddress = textOr(value, "ipAddress", "192.168.1.10");
  // The device's own initial port is the fallback, so the default stays in one place, with the
  // struct; fps works the same way.
  device.port = static_cast<std::uint16_t>(integerOr(value, "port", 0, 65535, device.port));
  device.lightCount = static_cast<std::int32_t>(integerOr(value, "lightCount", 1, 1 << 20, 60));
  device.fps = static_cast<std::int32_t>(integerOr(value, "fps", 1, 1000, device.fps));
  for (const json::Value& outcome : arrayOr(value, "pairing")) {
    device.pairing.push_back(readOutcome(outcome, device.type));
  }
  return device;
}

// A health is either the string "ok" or an object with one of three members. They are tried in the
// order unreachable, error, warning, and the first one found wins, so an object with both error
// and warning reads as an error.
FixtureHealth readHealth(const json::Value& value) {
  FixtureHealth health;
  if (std::holds_alternative<std::string>(value.data())) {
    if (value.asString("health") != "ok") {
      refuse("unknown health \"" + value.asString("health") + "\"");
    }
    return health;
  }
  if (const json::Value* reason = value.find("unreachable")) {
    health.kind = FixtureHealth::Kind::unreachable;
    health.reason = reason->asString("unreachable");
  } else if (const json::Value* error = value.find("error")) {
    health.kind = FixtureHealth::Kind::error;
    health.reason = error->asString("error");
  } else if (const json::Value* warnings = value.find("warning")) {
    health.kind = FixtureHealth::Kind::warning;
    for (const json::Value& text : warnings->asArray("warning")) {
      health.warnings.push_back(text.asString("warning"));
    }
  } else {
    refuse("a health must be \"ok\", unreachable, warning or error");
  }
  return health;
}

// The flag records which form the file used: true for a number, false for text. The number is read
// as a signed integer, so the largest one accepted is the signed 64-bit maximum although the field
// is unsigned.
MidiPortUniqueId readUniqueId(const json::Value& value) {
  if (std::holds_alternative<std::string>(value.data())) {
    return {false, value.asString("uniqueId"), 0};
  }
  return {
      true,
      {},
      static_cast<std::uint64_t>(integerIn(value, "uniqueId", 0, std::numeric_limits<std::int64_t>::max()))};
}

SimulatedMidiPort readMidiPort(const json::Value& value) {
  SimulatedMidiPort port;
  port.id.name = value.member("name").asString("name");
  const json::Value* unique = value.find("uniqueId");
  // A port without a uniqueId uses its name as a textual one.
  port.id.uniqueId = unique != nullptr ? readUniqueId(*unique) : MidiPortUniqueId{false, port.id.name, 0};
  for (const json::Value& event : arrayOr(value, "events")) {
    // The limits of a MIDI message: channels 0 to 15 and data values 0 to 127, both of which fit
    // the 8-bit fields.
    port.events.push_back({static_cast<std::uint8_t>(integerIn(event.member("channel"), "channel", 0, 15)),
                           static_cast<std::uint8_t>(integerIn(event.member("number"), "number", 0, 127))});
  }
  return port;
}

SimulatedAudioDevice readAudioDevice(const json::Value& value) {
  SimulatedAudioDevice device;
  device.id = value.member("id").asString("id");
  device.name = textOr(value, "name", device.id);
  for (const json::Value& channel : arrayOr(value, "channels")) {
    device.channels.push_back(channel.asString("channels"));
  }
  return device;
}

// Without a timings object every interval keeps the value it had on entry.
void readTimings(const json::Value* value, SimulationTimings& timings) {
  if (value == nullptr) {
    return;
  }
  const auto read = [value](std::string_view member, std::chrono::milliseconds& slot) {
    // The slot's current value is the fallback, so a file may change one interval and leave the
    // rest. The minimum of 1 keeps an interval from being zero.
    slot = std::chrono::milliseconds(integerOr(*value, member, 1, kMaxMilliseconds, slot.count()));
  };
  read("discoveryMs", timings.discovery);
  read("midiEventMs", timings.midiEvent);
  read("levelsMs", timings.levels);
  read("signalMs", timings.signal);
  read("previewFrameMs", timings.previewFrame);
  read("beatMs", timings.beat);
  read("scriptBudgetMs", timings.scriptBudget);
}

Simulation readWorld(const json::Value& root) {
  Simulation simulation;
  for (const json::Value& device : arrayOr(root, "devices")) {
    simulation.devices.push_back(readDevice(device));
  }
  for (const json::Value& change : arrayOr(root, "healthChanges")) {
    simulation.healthChanges.push_back(
        {change.member("device").asString("device"),
         std::chrono::milliseconds(integerIn(change.member("afterMs"), "afterMs", 0, kMaxMilliseconds)),
         readHealth(change.member("health"))});
  }
  if (const json::Value* cycle = root.find("healthCycleMs")) {
    simulation.healthCycle =
        std::chrono::milliseconds(integerIn(*cycle, "healthCycleMs", 1, kMaxMilliseconds));
    // Times within a cycle run from 0 up to, but not including, its length: in a cycle of 60000 ms
    // a change at 59999 passes and one at 60000 is refused. This needs the changes to be read
    // already.
    for (const HealthChange& change : simulation.healthChanges) {
      if (change.after >= *simulation.healthCycle) {
        refuse("a health change of a cycle must come before the cycle's end");
      }
    }
  }
  for (const json::Value& port : arrayOr(root, "midiPorts")) {
    simulation.midiPorts.push_back(readMidiPort(port));
  }
  for (const json::Value& device : arrayOr(root, "audioDevices")) {
    simulation.audioDevices.push_back(readAudioDevice(device));
  }
  readTimings(root.find("timings"), simulation.timings);
  simulation.parkAfterFailures =
      static_cast<std::int32_t>(integerOr(root, "parkAfterFailures", 1, 1000, simulation.parkAfterFailures));
  return simulation;
}

}  // namespace

// Only JSON errors are translated here; a refusal from one of the readers is already a
// SimulationError and passes through unchanged.
Simulation Simulation::fromJson(std::string_view text) {
  try {
    return readWorld(json::parse(text));
  } catch (const json::Error& failure) {
    refuse(failure.what());
  }
}

Simulation Simulation::builtIn() {
  Simulation simulation;
  simulation.devices = {
      SimulatedDevice{"nanoleaf-shapes-1",
                      FixtureType::nanoleaf,
                      "Living Room Shapes",
                      "Shapes Hexagons",
                      "192.168.1.21",
                      16021,
                      9,
                      10,
                      {}},
      SimulatedDevice{
          "wled-strip-1", FixtureType::wled, "Desk Strip", "WLED strip", "192.168.1.31", 80, 60, 60, {}},
  };
  // The desk strip runs hot, then drops off the network, then recovers, round after round.
  simulation.healthChanges = {
      HealthChange{"wled-strip-1", std::chrono::seconds(20),
                   FixtureHealth{FixtureHealth::Kind::warning, {}, {"Running hot"}}},
      HealthChange{"wled-strip-1", std::chrono::seconds(40),
                   FixtureHealth{FixtureHealth::Kind::unreachable, "No answer from 192.168.1.31", {}}},
      HealthChange{"wled-strip-1", std::chrono::seconds(50), FixtureHealth{}},
  };
  // The last change comes at 50 seconds, so the strip is well for the final 10 seconds of each
  // round.
  simulation.healthCycle = std::chrono::seconds(60);
  simulation.midiPorts = {
      SimulatedMidiPort{{"Virtual Pad", {false, "virtual-pad", 0}}, {{0, 36}, {0, 37}, {0, 38}, {0, 39}}},
  };
  simulation.audioDevices = {
      SimulatedAudioDevice{"virtual-input", "Virtual Input", {"Left", "Right"}},
  };
  return simulation;
}

Simulation Simulation::load() {
  const char* path = std::getenv(kSimulationVariable);
  // A variable that is set but empty counts as unset.
  if (path == nullptr || *path == '\0') {
    return builtIn();
  }
  std::string text;
  try {
    text = readWholeFile(path);
  } catch (const EngineFailure& failure) {
    // Puts the path before the reason, so the message says which file could not be read.
    refuse(std::string(path) + ": " + failure.what());
  }
  return fromJson(text);
}

// Returns the first device with this id, or null when there is none. The pointer leads into the
// devices vector, so it holds only while the simulation lives and that vector is unchanged.
const SimulatedDevice* Simulation::device(std::string_view id) const {
  for (const SimulatedDevice& device : devices) {
    if (device.id == id) {
      return &device;
    }
  }
  return nullptr;
}

}  // namespace lumen
