/*
 * Decodes and hashes the per-channel audio levels and scales a level for display.
 */
#include "bridge/api/audio_levels.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

std::optional<float> AudioLevels::extraLevelAt(std::size_t channel) const {
  if (channel >= extraLevels.size()) {
    return std::nullopt;
  }
  return extraLevels[channel];
}

double levelMeterPercent(float levelDb) {
  // Tested first because std::clamp would pass NaN through: its comparisons with NaN are false.
  if (std::isnan(levelDb)) {
    return 0.0;
  }
  // For example, -15 dB gives 100 × (1 − 0.25) = 75, while +6 dB gives 110 and is clamped to 100.
  // Negative infinity ends at 0.
  return std::clamp(100.0 * (1.0 - static_cast<double>(levelDb) / -60.0), 0.0, 100.0);
}

std::size_t qHash(const AudioLevels& levels, std::size_t seed) {
  return qHashRange(levels.levels.begin(), levels.levels.end(), seed) ^
         qHashRange(levels.extraLevels.begin(), levels.extraLevels.end(), seed);
}

AudioLevels dco_decode_audio_levels(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return AudioLevels{dco_decode_list_prim_f_32_strict(fields[0]),
                     dco_decode_list_prim_f_32_strict(fields[1])};
}

GLOWMERE_AUDIO_LEVELS_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
