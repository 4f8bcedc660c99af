#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"

// The record of the engine module `audio_levels`: one level per input channel, in decibels.
namespace glowmere::engine {

struct AudioLevels {
  std::vector<float> levels;
  // A second per-channel list in the order of `levels`; it may arrive shorter than `levels`.
  std::vector<float> extraLevels;

  bool operator==(const AudioLevels&) const = default;

  // The extra level of a channel, or none when the engine sent fewer extra levels than levels.
  std::optional<float> extraLevelAt(std::size_t channel) const;
};

// How full a level meter shows a level: 100 × (1 − level ÷ −60), clamped to 0..100, so −60 dB
// and below is empty and 0 dB full. A level that is not a number shows empty.
double levelMeterPercent(float levelDb);

std::size_t qHash(const AudioLevels& levels, std::size_t seed = 0);

AudioLevels dco_decode_audio_levels(const WireValue& raw);

// A new, independent stream, returned at once; the engine ends it only by the end-of-stream reply.
LumenStream<AudioLevels> createLevelsStream();

}  // namespace glowmere::engine
