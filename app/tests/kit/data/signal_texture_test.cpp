/*
 * Checks how a four-band item becomes bytes: first the scaling of a single value, then the texture
 * that takes whole items. Each texture test fills a SignalData, passes it to apply and reads back
 * the last four bytes of a series, where the latest item lands. Each starts from a new texture,
 * since apply shifts what earlier items left there.
 */
#include "kit/data/signal_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace glowmere {
namespace {

using engine::FourBandEq;
using engine::SignalData;

// NaN compares false with every number, so a check such as divisor <= 0 would let it through; it
// needs rows of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The newest pixel of a series.
std::array<int, 4> newest(const SignalTexture& texture, std::size_t series) {
  const auto bytes = texture.series(series);
  // A pixel is four bytes, one per band.
  const std::size_t at = SignalTexture::kSeriesBytes - 4;
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

TEST(SignalBandByteTest, ScalesRoundsAndRefusesWhatIsNotANumber) {
  struct Row {
    const char* name;
    double value;
    double divisor;
    int byte;
  };
  // 50 of 100 is 127.5 and becomes 128; 49.9 of 100 is about 127.2 and becomes 127. A ratio above
  // 1 stops at 255.
  const Row rows[] = {
      {"value equal to the divisor", 3.5, 3.5, 255},
      {"value above the divisor", 7, 3.5, 255},
      {"half rounds up", 50, 100, 128},
      {"just below half", 49.9, 100, 127},
      {"zero", 0, 100, 0},
      {"divisor 0", 5, 0, 0},
      {"negative divisor", 5, -2, 0},
      {"NaN divisor", 5, kNaN, 0},
      {"negative value", -5, 100, 0},
      {"NaN value", kNaN, 100, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(signalBandByte(row.value, row.divisor), row.byte);
  }
}

TEST(SignalTextureTest, WritesEachSeriesInBandOrderAsTheNewestFrame) {
  SignalData item;
  item.instant = {50, 25, 100, 200};
  // Each divisor is twice its instant value, so series 0 gets 128 in each band. Series 6 shows 25
  // of 100 as 63.75, thus 64, and caps 200 of 100 at 255.
  item.normaliser = {100, 50, 200, 400};
  item.average1 = {100, 0, 0, 0};
  item.average5 = {0, 0, 0, 400};
  item.beats = {7};
  item.downbeats = {7};
  SignalTexture texture;
  texture.apply(item);

  EXPECT_EQ(newest(texture, 0), (std::array<int, 4>{128, 128, 128, 128}));
  EXPECT_EQ(newest(texture, 1), (std::array<int, 4>{255, 0, 0, 0}));
  EXPECT_EQ(newest(texture, 5), (std::array<int, 4>{0, 0, 0, 255}));
  // Series 6 divides by 100 in every band.
  EXPECT_EQ(newest(texture, SignalTexture::kLevelSeries), (std::array<int, 4>{128, 64, 255, 255}));
  // The marks are 1, not 255.
  EXPECT_EQ(newest(texture, SignalTexture::kBeatSeries), (std::array<int, 4>{1, 1, 0, 0}));
}

TEST(SignalTextureTest, AZeroOrNaNDivisorGivesZeroAndTheRestOfTheItemIsStillWritten) {
  SignalData item;
  item.instant = {50, 50, 50, 50};
  // Only the last band has a usable divisor; the level series stays at 128 throughout because it
  // does not use these divisors.
  item.normaliser = {0, kNaN, -1, 100};
  item.beats = {1};
  SignalTexture texture;
  texture.apply(item);

  EXPECT_EQ(newest(texture, 0), (std::array<int, 4>{0, 0, 0, 128}));
  EXPECT_EQ(newest(texture, SignalTexture::kLevelSeries), (std::array<int, 4>{128, 128, 128, 128}));
  EXPECT_EQ(newest(texture, SignalTexture::kBeatSeries), (std::array<int, 4>{1, 0, 0, 0}));
}

TEST(SignalTextureTest, EachItemShiftsEverySeriesOneFrameLeft) {
  SignalData loud;
  loud.instant = {100, 100, 100, 100};
  loud.average1 = loud.average2 = loud.average3 = loud.average4 = loud.average5 = loud.instant;
  loud.normaliser = {100, 100, 100, 100};
  loud.beats = {1};
  SignalTexture texture;
  texture.apply(loud);
  texture.apply(SignalData{});

  for (std::size_t series = 0; series < SignalTexture::kSeries; ++series) {
    SCOPED_TRACE(series);
    const auto bytes = texture.series(series);
    const std::size_t previous = SignalTexture::kSeriesBytes - 8;
    // Not compared with 255, since a beat mark is stored as 1.
    EXPECT_NE(bytes[previous], 0) << "the older item moved one frame left";
    EXPECT_EQ(newest(texture, series)[0], 0);
  }
  EXPECT_EQ(texture.series(0)[SignalTexture::kSeriesBytes - 12], 0) << "nothing older than two items";
}

}  // namespace
}  // namespace glowmere
