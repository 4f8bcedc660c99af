#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/simulation.h"

// The audio module: the virtual input devices, the one in use and its channels' switches.
namespace lumen {

struct AudioChannel {
  std::string name;
  bool enabled = false;

  bool operator==(const AudioChannel&) const = default;
};

struct AudioConfig {
  // Empty when no device is in use.
  std::string id;
  std::string name;
  std::vector<AudioChannel> channels;

  bool operator==(const AudioConfig&) const = default;
};

namespace audio_errors {
std::string unknownDevice(const std::string& id);
std::string noDevice();
std::string channelOutOfRange(std::uint32_t index, std::size_t count);
}  // namespace audio_errors

class Audio {
 public:
  // The first simulated device is in use from the start, every channel on.
  explicit Audio(std::shared_ptr<const Simulation> simulation);

  std::vector<AudioConfig> devices() const;
  AudioConfig current();
  // Picks a device by its id, each of its channels in the state sent for the channel of that name
  // (on when none was sent); EngineFailure for an unknown id.
  void select(const AudioConfig& device);
  // EngineFailure without a device in use or for an index past its channels.
  void setChannelEnabled(std::uint32_t index, bool enabled);

 private:
  static AudioConfig configOf(const SimulatedAudioDevice& device);

  std::shared_ptr<const Simulation> simulation_;
  std::mutex mutex_;
  AudioConfig current_;
};

// The synthetic audio every analysis follows: a beat every `beat` interval whose envelope jumps
// to 1 on the beat and decays towards 0 before the next.
class SyntheticBeat {
 public:
  explicit SyntheticBeat(std::chrono::milliseconds beat) : beat_(beat) {}

  // The envelope at a time since the start.
  double envelope(std::chrono::microseconds at) const;
  // The number of beats up to and including this time (the first beat is at 0).
  std::int64_t beatsUpTo(std::chrono::microseconds at) const;

 private:
  std::chrono::milliseconds beat_;
};

}  // namespace lumen
