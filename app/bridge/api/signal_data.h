#pragma once

#include <cstdint>
#include <vector>

#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"

// Records of the engine module `signal_data`: one analysis frame of the audio.
namespace glowmere::engine {

// One four-band equaliser reading, bands from high to low (band indices 0 to 3).
struct FourBandEq {
  double high = 0.0;
  double midHigh = 0.0;
  double midLow = 0.0;
  double low = 0.0;

  bool operator==(const FourBandEq&) const = default;
};

struct SignalData {
  std::uint64_t sampleCounter = 0;
  // Non-empty in a frame with a beat, respectively a downbeat.
  std::vector<std::uint64_t> beats;
  std::vector<std::uint64_t> downbeats;
  FourBandEq instant;
  FourBandEq average1;
  FourBandEq average2;
  FourBandEq average3;
  FourBandEq average4;
  FourBandEq average5;
  // The reference level of each band, by which the others are divided for display.
  FourBandEq normaliser;

  bool operator==(const SignalData&) const = default;
};

// A band value divided by its normaliser, on the display's scale of 0 to 1 (above 1 draws as 1).
// A normaliser of 0, below 0 or not a number gives 0, never an infinity or a NaN.
double normalisedBand(double value, double normaliser);
// Each band of `reading` divided by the same band of `normaliser`, as normalisedBand does.
FourBandEq normalised(const FourBandEq& reading, const FourBandEq& normaliser);

std::size_t qHash(const FourBandEq& eq, std::size_t seed = 0);
std::size_t qHash(const SignalData& data, std::size_t seed = 0);

FourBandEq dco_decode_four_band_eq(const WireValue& raw);
SignalData dco_decode_signal_data(const WireValue& raw);

// A new, independent stream, returned at once; the engine ends it only by the end-of-stream reply.
LumenStream<SignalData> createSignalStream();

}  // namespace glowmere::engine
