/*
 * Computes channel levels from the time and the switches alone, keeping no state.
 */
#include "engine/audio_levels.h"

#include <algorithm>

namespace lumen {

AudioLevels levelsAt(const AudioConfig& device, const SyntheticBeat& beat, std::chrono::microseconds at) {
  AudioLevels levels;
  const double envelope = beat.envelope(at);
  for (std::size_t channel = 0; channel < device.channels.size(); ++channel) {
    float level = kSilenceDb;
    if (device.channels[channel].enabled) {
      // On the beat channel 0 is at -5 dB and channel 3 at -11; channel 8 starts again at -5.
      level = static_cast<float>(-40.0 + 35.0 * envelope - 2.0 * static_cast<double>(channel % 8));
    }
    levels.levels.push_back(level);
    levels.extraLevels.push_back(std::min(0.0F, level + 3.0F));
  }
  return levels;
}

}  // namespace lumen
