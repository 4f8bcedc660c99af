#include "engine/simulation.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/simulation_json.h"

namespace lumen {

namespace {

constexpr std::int64_t kMaxMilliseconds = 24LL * 60 * 60 * 1000;

std::string textOr(const JsonValue& object, std::string_view member, std::string fallback) {
  return object.has(member) ? object[member].text(member) : std::move(fallback);
}

std::int64_t integerOr(const JsonValue& object, std::string_view member, std::int64_t low, std::int64_t high,
                       std::int64_t fallback) {
  return object.has(member) ? object[member].integer(member, low, high) : fallback;
}

PairingOutcome readOutcome(const JsonValue& value, FixtureType type) {
  static constexpr std::string_view kFailedPrefix = "failed:";
  const std::string& text = value.text("pairing");
  if (text == "paired") {
    return {};
  }
  if (text == "notInPairingMode") {
    if (type != FixtureType::nanoleaf) {
      throw SimulationError("simulation file: only a Nanoleaf device answers notInPairingMode");
    }
    return {PairingOutcome::Kind::notInPairingMode, {}};
  }
  if (text.rfind(kFailedPrefix, 0) == 0) {
    std::string reason = text.substr(kFailedPrefix.size());
    reason.erase(0, reason.find_first_not_of(' '));
    return {PairingOutcome::Kind::failed, reason};
  }
  throw SimulationError("simulation file: unknown pairing outcome \"" + text + "\"");
}

SimulatedDevice readDevice(const JsonValue& value) {
  SimulatedDevice device;
  device.id = value["id"].text("id");
  const std::string type = textOr(value, "type", "wled");
  if (type != "nanoleaf" && type != "wled") {
    throw SimulationError("simulation file: device type must be nanoleaf or wled");
  }
  device.type = type == "nanoleaf" ? FixtureType::nanoleaf : FixtureType::wled;
  device.name = textOr(value, "name", device.id);
  device.model = textOr(value, "model", type == "nanoleaf" ? "Light Panels" : "WLED strip");
  device.ipAddress = textOr(value, "ipAddress", "192.168.1.10");
  device.port = static_cast<std::uint16_t>(integerOr(value, "port", 0, 65535, device.port));
  device.lightCount = static_cast<std::int32_t>(integerOr(value, "lightCount", 1, 1 << 20, 60));
  device.fps = static_cast<std::int32_t>(integerOr(value, "fps", 1, 1000, device.fps));
  if (value.has("pairing")) {
    for (const JsonValue& outcome : value["pairing"].array("pairing")) {
      device.pairing.push_back(readOutcome(outcome, device.type));
    }
  }
  return device;
}

FixtureHealth readHealth(const JsonValue& value) {
  if (!value.has("unreachable") && !value.has("warning") && !value.has("error")) {
    if (value.text("health") != "ok") {
      throw SimulationError("simulation file: unknown health \"" + value.text("health") + "\"");
    }
    return {};
  }
  FixtureHealth health;
  if (value.has("unreachable")) {
    health.kind = FixtureHealth::Kind::unreachable;
    health.reason = value["unreachable"].text("unreachable");
  } else if (value.has("error")) {
    health.kind = FixtureHealth::Kind::error;
    health.reason = value["error"].text("error");
  } else {
    health.kind = FixtureHealth::Kind::warning;
    for (const JsonValue& text : value["warning"].array("warning")) {
      health.warnings.push_back(text.text("warning"));
    }
  }
  return health;
}

MidiPortUniqueId readUniqueId(const JsonValue& value) {
  if (value.isNumber()) {
    // Whole numbers up to 2^53 are exact in the file's numbers.
    return {true, {}, static_cast<std::uint64_t>(value.integer("uniqueId", 0, 1LL << 53))};
  }
  return {false, value.text("uniqueId"), 0};
}

SimulatedMidiPort readMidiPort(const JsonValue& value) {
  SimulatedMidiPort port;
  port.id.name = value["name"].text("name");
  port.id.uniqueId =
      value.has("uniqueId") ? readUniqueId(value["uniqueId"]) : MidiPortUniqueId{false, port.id.name, 0};
  if (value.has("events")) {
    for (const JsonValue& event : value["events"].array("events")) {
      port.events.push_back({static_cast<std::uint8_t>(event["channel"].integer("channel", 0, 15)),
                             static_cast<std::uint8_t>(event["number"].integer("number", 0, 127))});
    }
  }
  return port;
}

SimulatedAudioDevice readAudioDevice(const JsonValue& value) {
  SimulatedAudioDevice device;
  device.id = value["id"].text("id");
  device.name = textOr(value, "name", device.id);
  for (const JsonValue& channel : value["channels"].array("channels")) {
    device.channels.push_back(channel.text("channels"));
  }
  return device;
}

void readTimings(const JsonValue& value, SimulationTimings& timings) {
  const auto read = [&value](std::string_view member, std::chrono::milliseconds& slot) {
    slot = std::chrono::milliseconds(integerOr(value, member, 1, kMaxMilliseconds, slot.count()));
  };
  read("discoveryMs", timings.discovery);
  read("midiEventMs", timings.midiEvent);
  read("levelsMs", timings.levels);
  read("signalMs", timings.signal);
  read("previewFrameMs", timings.previewFrame);
  read("beatMs", timings.beat);
}

}  // namespace

Simulation Simulation::fromJson(std::string_view text) {
  const JsonValue root = JsonValue::parse(text);
  Simulation simulation;
  if (root.has("devices")) {
    for (const JsonValue& device : root["devices"].array("devices")) {
      simulation.devices.push_back(readDevice(device));
    }
  }
  if (root.has("healthChanges")) {
    for (const JsonValue& change : root["healthChanges"].array("healthChanges")) {
      simulation.healthChanges.push_back(
          {change["device"].text("device"),
           std::chrono::milliseconds(change["afterMs"].integer("afterMs", 0, kMaxMilliseconds)),
           readHealth(change["health"])});
    }
  }
  if (root.has("midiPorts")) {
    for (const JsonValue& port : root["midiPorts"].array("midiPorts")) {
      simulation.midiPorts.push_back(readMidiPort(port));
    }
  }
  if (root.has("audioDevices")) {
    for (const JsonValue& device : root["audioDevices"].array("audioDevices")) {
      simulation.audioDevices.push_back(readAudioDevice(device));
    }
  }
  readTimings(root["timings"], simulation.timings);
  return simulation;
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
  if (path == nullptr || *path == '\0') {
    return builtIn();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw SimulationError(std::string("simulation file: cannot read ") + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return fromJson(text.str());
}

const SimulatedDevice* Simulation::device(std::string_view id) const {
  for (const SimulatedDevice& device : devices) {
    if (device.id == id) {
      return &device;
    }
  }
  return nullptr;
}

}  // namespace lumen
