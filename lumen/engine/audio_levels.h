#pragma once

#include <chrono>
#include <vector>

#include "engine/audio.h"

// The audio-levels module: the level of each channel of the device in use, in decibels.
namespace lumen {

struct AudioLevels {
  std::vector<float> levels;
  // As long as `levels`: each channel's peak, a little above its level.
  std::vector<float> extraLevels;
};

inline constexpr float kSilenceDb = -60.0F;

// The levels at a time since the start: an enabled channel follows the synthetic beat between
// −40 and −5 dB (each channel a little lower than the one before); a disabled one is silent.
AudioLevels levelsAt(const AudioConfig& device, const SyntheticBeat& beat, std::chrono::microseconds at);

}  // namespace lumen
