/*
 * Keeps a scrolling history of analysis frames as raw pixels. Each apply first shifts every
 * series, then overwrites the last pixel of each, so the shift must come first or the new frame
 * would move too.
 */
#include "kit/data/signal_texture.h"

#include <cmath>
#include <cstring>

namespace glowmere {

std::uint8_t signalBandByte(double value, double divisor) {
  // Half of the divisor gives 0.5 * 255 = 127.5, stored as 128.
  return static_cast<std::uint8_t>(std::lround(engine::normalisedBand(value, divisor) * 255.0));
}

void SignalTexture::apply(const engine::SignalData& item) {
  for (std::size_t series = 0; series < kSeries; ++series) {
    std::uint8_t* start = bytes_.data() + series * kSeriesBytes;
    // The ranges overlap, which memmove allows and memcpy does not.
    std::memmove(start, start + 4, kSeriesBytes - 4);
  }
  constexpr double level = kLevelDivisor;
  writeBands(kLevelSeries, item.instant, engine::FourBandEq{level, level, level, level});
  writeBands(0, item.instant, item.normaliser);
  const engine::FourBandEq* averages[] = {&item.average1, &item.average2, &item.average3, &item.average4,
                                          &item.average5};
  for (std::size_t index = 0; index < 5; ++index) {
    // Series 0 is taken by the instant bands, so the averages start at 1.
    writeBands(index + 1, *averages[index], item.normaliser);
  }
  // The marks are the byte 1, not 255: the shaders test for a non-zero byte.
  std::uint8_t* beat = bytes_.data() + kBeatSeries * kSeriesBytes + kSeriesBytes - 4;
  beat[0] = item.beats.empty() ? 0 : 1;
  beat[1] = item.downbeats.empty() ? 0 : 1;
  beat[2] = 0;
  beat[3] = 0;
}

void SignalTexture::writeBands(std::size_t series, const engine::FourBandEq& value,
                               const engine::FourBandEq& divisor) {
  // The newest pixel is the last four bytes: for series 6, 24576 + 4096 - 4 = 28668.
  std::uint8_t* pixel = bytes_.data() + series * kSeriesBytes + kSeriesBytes - 4;
  pixel[0] = signalBandByte(value.high, divisor.high);
  pixel[1] = signalBandByte(value.midHigh, divisor.midHigh);
  pixel[2] = signalBandByte(value.midLow, divisor.midLow);
  pixel[3] = signalBandByte(value.low, divisor.low);
}

}  // namespace glowmere
