#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/api/signal_data.h"

namespace glowmere {

// The recent audio analysis as the pixels of one 8192 x 1 RGBA texture: eight series of 1,024
// frames, frame 1,023 of each the newest. Series 0 to 5 hold instant and average1 to average5 over
// the normaliser, series 6 instant over 100, series 7 the beat (R) and downbeat (G) marks.
class SignalTexture {
 public:
  static constexpr std::size_t kFrames = 1024;
  static constexpr std::size_t kSeries = 8;
  static constexpr std::size_t kSeriesBytes = kFrames * 4;
  static constexpr std::size_t kBytes = kSeriesBytes * kSeries;
  static constexpr std::size_t kLevelSeries = 6;
  static constexpr std::size_t kBeatSeries = 7;
  // The divisor of every band of the level series.
  static constexpr double kLevelDivisor = 100.0;

  // Shifts every series one frame to the left and writes the item as the newest frame.
  void apply(const engine::SignalData& item);

  const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }
  std::span<const std::uint8_t, kSeriesBytes> series(std::size_t index) const {
    return std::span<const std::uint8_t, kSeriesBytes>(bytes_.data() + index * kSeriesBytes, kSeriesBytes);
  }

 private:
  void writeBands(std::size_t series, const engine::FourBandEq& value, const engine::FourBandEq& divisor);

  std::array<std::uint8_t, kBytes> bytes_{};
};

// A band byte: value / divisor on 0..255, rounded half away from zero. A divisor of 0, below 0 or
// not a number, and a value below 0 or not a number, give 0.
std::uint8_t signalBandByte(double value, double divisor);

}  // namespace glowmere
