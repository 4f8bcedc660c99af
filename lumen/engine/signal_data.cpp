/*
 * Builds each analysis frame from a frame counter instead of a clock, so the same beat and frame
 * intervals give the same stream. Every call to next moves the counter, the beats seen, the
 * averages and the peaks forward, and nothing here locks, so calls must not overlap.
 */
#include "engine/signal_data.h"

#include <algorithm>
#include <cmath>

namespace lumen {

namespace {

// The share of the new reading in each average, from the shortest window to the longest.
constexpr std::array<double, 5> kAverageWeights{0.5, 0.25, 0.1, 0.05, 0.02};
// How much of a band's peak is kept per frame.
constexpr double kPeakDecay = 0.995;

// Moves each band towards the reading by the weight: an average of 0 and a reading of 40 at weight
// 0.25 give 10.
FourBandEq blend(const FourBandEq& average, const FourBandEq& reading, double weight) {
  const auto mix = [weight](double oldValue, double newValue) {
    return oldValue + weight * (newValue - oldValue);
  };
  return FourBandEq{mix(average.high, reading.high), mix(average.midHigh, reading.midHigh),
                    mix(average.midLow, reading.midLow), mix(average.low, reading.low)};
}

// A peak of 80 with a reading of 50 falls to 79.6; a reading of 90 lifts it to 90 at once.
double decayedPeak(double peak, double value) {
  return std::max({peak * kPeakDecay, value, kNormaliserFloor});
}

}  // namespace

SignalData SignalGenerator::next() {
  SignalData data;
  data.sampleCounter = counter_;
  const auto at =
      std::chrono::duration_cast<std::chrono::microseconds>(frame_ * static_cast<std::int64_t>(counter_));
  ++counter_;

  const std::int64_t beats = beat_.beatsUpTo(at);
  // A frame longer than a beat can hold several beats, a short one often none.
  for (std::int64_t beat = beatsSeen_ + 1; beat <= beats; ++beat) {
    data.beats.push_back(static_cast<std::uint64_t>(beat));
    // Beats count from 1, so 1, 5 and 9 are downbeats.
    if ((beat - 1) % kBeatsPerBar == 0) {
      data.downbeats.push_back(static_cast<std::uint64_t>(beat));
    }
  }
  beatsSeen_ = beats;

  const double envelope = beat_.envelope(at);
  const double seconds = static_cast<double>(at.count()) / 1e6;
  data.instant = FourBandEq{20.0 + 10.0 * std::sin(seconds * 7.0) * envelope, 30.0 + 20.0 * envelope,
                            40.0 + 30.0 * envelope, 50.0 + 50.0 * envelope};
  for (std::size_t i = 0; i < averages_.size(); ++i) {
    averages_[i] = blend(averages_[i], data.instant, kAverageWeights[i]);
  }
  data.averages = averages_;
  peak_ =
      FourBandEq{decayedPeak(peak_.high, data.instant.high), decayedPeak(peak_.midHigh, data.instant.midHigh),
                 decayedPeak(peak_.midLow, data.instant.midLow), decayedPeak(peak_.low, data.instant.low)};
  data.normaliser = peak_;
  return data;
}

}  // namespace lumen
