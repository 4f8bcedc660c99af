#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/audio.h"

// The signal-data module: one analysis frame of the synthetic audio after another.
namespace lumen {

struct FourBandEq {
  double high = 0.0;
  double midHigh = 0.0;
  double midLow = 0.0;
  double low = 0.0;
};

struct SignalData {
  std::uint64_t sampleCounter = 0;
  std::vector<std::uint64_t> beats;
  std::vector<std::uint64_t> downbeats;
  FourBandEq instant;
  std::array<FourBandEq, 5> averages;
  FourBandEq normaliser;
};

// Every fourth beat is a downbeat.
inline constexpr std::int64_t kBeatsPerBar = 4;
// No band's normaliser falls below this, so a quiet signal never divides by zero.
inline constexpr double kNormaliserFloor = 1.0;

// Makes the frames of one stream: frame n lies n signal intervals after the start. A frame holds
// the number of each beat that fell since the previous frame (and of each downbeat among them);
// the bands follow the beat (the low bands most); the five averages smooth the instant reading
// over ever longer windows; the normaliser is each band's slowly decaying peak, never below the
// floor.
class SignalGenerator {
 public:
  SignalGenerator(std::chrono::milliseconds beat, std::chrono::milliseconds frame)
      : beat_(beat), frame_(frame) {}

  SignalData next();

 private:
  SyntheticBeat beat_;
  std::chrono::milliseconds frame_;
  std::uint64_t counter_ = 0;
  std::int64_t beatsSeen_ = 0;
  std::array<FourBandEq, 5> averages_{};
  FourBandEq peak_{kNormaliserFloor, kNormaliserFloor, kNormaliserFloor, kNormaliserFloor};
};

}  // namespace lumen
