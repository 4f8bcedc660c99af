#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fixture_device.h"

// The simulated world the stand-in engine works in: the devices discovery finds and how pairing
// with each goes, their health over time, the virtual MIDI ports and the virtual audio inputs,
// and the engine's pace. It comes from the JSON file named by LUMEN_SIMULATION, else a small
// built-in world.
//
// File format (every member optional; times in milliseconds):
// { "devices": [ { "id", "type": "nanoleaf"|"wled", "name", "model", "ipAddress", "port",
//                  "lightCount", "fps",
//                  "pairing": [ "paired" | "notInPairingMode" | "failed: <reason>", ... ] } ],
//   "healthChanges": [ { "device", "afterMs",
//                        "health": "ok" | {"unreachable": t} | {"warning": [t...]} | {"error": t} } ],
//   "healthCycleMs": the length of one round of the health changes, played again and again;
//                    without it they are played once,
//   "midiPorts": [ { "name", "uniqueId": text or number, "events": [ {"channel", "number"} ] } ],
//   "audioDevices": [ { "id", "name", "channels": [ names ] } ],
//   "timings": { "discoveryMs", "midiEventMs", "levelsMs", "signalMs", "previewFrameMs", "beatMs",
//                "scriptBudgetMs" },
//   "parkAfterFailures": the failed frames in a row after which an effect is parked }
// Pairing takes the outcomes in turn, the last one repeating; no list means paired.
// notInPairingMode is a Nanoleaf device's answer only.
namespace lumen {

enum class FixtureType { nanoleaf, wled };

struct PairingOutcome {
  enum class Kind { paired, notInPairingMode, failed };
  Kind kind = Kind::paired;
  std::string reason;
};

struct SimulatedDevice {
  std::string id;
  FixtureType type = FixtureType::wled;
  std::string name;
  std::string model;
  std::string ipAddress;
  std::uint16_t port = 80;
  std::int32_t lightCount = 0;
  std::int32_t fps = 30;
  std::vector<PairingOutcome> pairing;
};

struct HealthChange {
  std::string deviceId;
  std::chrono::milliseconds after{0};
  FixtureHealth health;
};

struct MidiPortUniqueId {
  bool isNumber = false;
  std::string text;
  std::uint64_t number = 0;

  bool operator==(const MidiPortUniqueId&) const = default;
};

struct MidiPortId {
  std::string name;
  MidiPortUniqueId uniqueId;

  bool operator==(const MidiPortId&) const = default;
};

struct SimulatedNote {
  std::uint8_t channel = 0;
  std::uint8_t number = 0;
};

struct SimulatedMidiPort {
  MidiPortId id;
  // Played in turn, one per MIDI interval, while the port is connected.
  std::vector<SimulatedNote> events;
};

struct SimulatedAudioDevice {
  std::string id;
  std::string name;
  std::vector<std::string> channels;
};

struct SimulationTimings {
  std::chrono::milliseconds discovery{250};
  std::chrono::milliseconds midiEvent{2000};
  std::chrono::milliseconds levels{50};
  std::chrono::milliseconds signal{20};
  std::chrono::milliseconds previewFrame{16};
  std::chrono::milliseconds beat{500};
  // The time an effect's script may take for one frame.
  std::chrono::milliseconds scriptBudget{4};
};

struct Simulation {
  std::vector<SimulatedDevice> devices;
  std::vector<HealthChange> healthChanges;
  // When set, the health changes start again after each round of this length.
  std::optional<std::chrono::milliseconds> healthCycle;
  std::vector<SimulatedMidiPort> midiPorts;
  std::vector<SimulatedAudioDevice> audioDevices;
  SimulationTimings timings;
  std::int32_t parkAfterFailures = 5;

  // The world of LUMEN_SIMULATION's file when the variable is set, else the built-in one.
  // Fails with SimulationError when the file cannot be read or does not describe a world.
  static Simulation load();
  static Simulation builtIn();
  static Simulation fromJson(std::string_view text);

  const SimulatedDevice* device(std::string_view id) const;
};

inline constexpr const char* kSimulationVariable = "LUMEN_SIMULATION";

// The simulation file is not valid JSON or does not describe a world.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumen
