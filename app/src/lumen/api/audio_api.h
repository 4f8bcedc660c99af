#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "src/lumen/api/audio.h"

namespace glowmere::engine {

// The operations of the engine module `audio`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class AudioApi {
 public:
  virtual ~AudioApi() = default;

  virtual QCoro::Task<AudioConfig> qxrootApiAudioAudioDevice() = 0;
  virtual QCoro::Task<std::vector<AudioConfig>> qxrootApiAudioAudioDeviceList() = 0;
  virtual QCoro::Task<void> qxrootApiAudioSetAudioDevice(const AudioConfig& device) = 0;
  virtual QCoro::Task<void> qxrootApiAudioSetChannelEnabled(std::uint32_t channelIndex, bool enabled) = 0;
};

}  // namespace glowmere::engine
