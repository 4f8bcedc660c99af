#pragma once

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <vector>

#include "bridge/api/audio_api.h"

namespace glowmere::testing {

inline engine::AudioConfig device(const QString& id, const QString& name,
                                  std::vector<engine::Channel> channels = {}) {
  return {id, name, std::move(channels)};
}

// An audio module with devices of the test's choosing. It keeps the current device and applies
// channel switches to it, except for the channels it refuses, which stay as they are.
class AudioEngineFake : public engine::AudioApi {
 public:
  std::vector<engine::AudioConfig> list;
  engine::AudioConfig current;
  std::vector<int> refusedChannels;
  std::vector<QString> chosen;

  // Copies: a task's result is moved out of what it returns.
  QCoro::Task<engine::AudioConfig> qxrootApiAudioAudioDevice() override {
    co_return engine::AudioConfig(current);
  }
  QCoro::Task<std::vector<engine::AudioConfig>> qxrootApiAudioAudioDeviceList() override {
    co_return std::vector<engine::AudioConfig>(list);
  }
  QCoro::Task<void> qxrootApiAudioSetAudioDevice(const engine::AudioConfig& device) override {
    chosen.push_back(device.id);
    current = device;
    co_return;
  }
  QCoro::Task<void> qxrootApiAudioSetChannelEnabled(std::uint32_t channel, bool enabled) override {
    if (std::find(refusedChannels.begin(), refusedChannels.end(), static_cast<int>(channel)) ==
        refusedChannels.end()) {
      current.channels.at(channel).enabled = enabled;
    }
    co_return;
  }
};

}  // namespace glowmere::testing
