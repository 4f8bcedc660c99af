/*
 * Holds the audio device in use with its channel switches, and computes a synthetic beat from the
 * time alone. The device is a copy built from the simulation's list; select and setChannelEnabled
 * change it and current returns it, all under the mutex. The listing of devices reads only the
 * simulation, so it shows every channel on, whatever has been switched.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_failure.h"

namespace lumen {

std::string audio_errors::unknownDevice(const std::string& id) {
  return "no audio input device " + id;
}

std::string audio_errors::noDevice() {
  return "no audio input device is in use";
}

std::string audio_errors::channelOutOfRange(std::uint32_t index, std::size_t count) {
  return "channel " + std::to_string(index) + " is outside the device's " + std::to_string(count) +
         " channels";
}

// Without simulated devices the current id stays empty, which setChannelEnabled takes as no device
// in use.
Audio::Audio(std::shared_ptr<const Simulation> simulation) : simulation_(std::move(simulation)) {
  if (!simulation_->audioDevices.empty()) {
    current_ = configOf(simulation_->audioDevices.front());
  }
}

AudioConfig Audio::configOf(const SimulatedAudioDevice& device) {
  AudioConfig config{device.id, device.name, {}};
  for (const std::string& channel : device.channels) {
    config.channels.push_back(AudioChannel{channel, true});
  }
  return config;
}

std::vector<AudioConfig> Audio::devices() const {
  std::vector<AudioConfig> devices;
  for (const SimulatedAudioDevice& device : simulation_->audioDevices) {
    devices.push_back(configOf(device));
  }
  return devices;
}

AudioConfig Audio::current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void Audio::select(const AudioConfig& device) {
  const auto& known = simulation_->audioDevices;
  const auto found =
      std::find_if(known.begin(), known.end(),
                   [&device](const SimulatedAudioDevice& candidate) { return candidate.id == device.id; });
  if (found == known.end()) {
    throw EngineFailure(audio_errors::unknownDevice(device.id));
  }
  // The name and the channel list come from the simulation; only the switches are taken from the
  // caller.
  AudioConfig selected = configOf(*found);
  // Each channel keeps the state it was sent with; a channel the device lacks is passed over.
  for (AudioChannel& channel : selected.channels) {
    const auto sent =
        std::find_if(device.channels.begin(), device.channels.end(),
                     [&channel](const AudioChannel& candidate) { return candidate.name == channel.name; });
    if (sent != device.channels.end()) {
      channel.enabled = sent->enabled;
    }
  }
  // Locked only for the swap; an unknown id has thrown by now and left the old device in use.
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = std::move(selected);
}

void Audio::setChannelEnabled(std::uint32_t index, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_.id.empty()) {
    throw EngineFailure(audio_errors::noDevice());
  }
  if (index >= current_.channels.size()) {
    throw EngineFailure(audio_errors::channelOutOfRange(index, current_.channels.size()));
  }
  current_.channels[index].enabled = enabled;
}

// The beat must be longer than zero, as it is a divisor. With a 500 ms beat, 1250 ms is at phase
// 0.5 and gives exp(-2.5), about 0.08.
double SyntheticBeat::envelope(std::chrono::microseconds at) const {
  const auto period = std::chrono::duration_cast<std::chrono::microseconds>(beat_).count();
  const double phase = static_cast<double>(at.count() % period) / static_cast<double>(period);
  return std::exp(-5.0 * phase);
}

// The 1 counts the beat at time 0: with a 500 ms beat, 1250 ms gives 2 + 1 = 3, for the beats at
// 0, 500 and 1000 ms.
std::int64_t SyntheticBeat::beatsUpTo(std::chrono::microseconds at) const {
  return at.count() / std::chrono::duration_cast<std::chrono::microseconds>(beat_).count() + 1;
}

}  // namespace lumen
