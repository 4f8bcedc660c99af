/*
 * Decodes audio analysis frames from positional records, scales band readings for display and
 * hashes both record types. A frame decodes its seven band readings through one four-field
 * decoder, and its hash builds on the hash of a reading in the same way. Scaling is separate from
 * decoding: a decoded frame keeps the levels as received, and a caller divides them by the
 * normaliser.
 */
#include "bridge/api/signal_data.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

double normalisedBand(double value, double normaliser) {
  // The negated comparison also catches a NaN normaliser, which compares false with every number;
  // writing normaliser <= 0.0 would let it through.
  if (!(normaliser > 0.0) || !std::isfinite(value)) {
    return 0.0;
  }
  const double quotient = value / normaliser;
  // Two finite numbers can still overflow: 1e300 / 1e-300 is infinite and counts as full scale.
  // Otherwise 0.5 / 2 gives 0.25, 3 / 2 is cut to 1 and -1 / 2 is raised to 0.
  return std::isfinite(quotient) ? std::clamp(quotient, 0.0, 1.0) : 1.0;
}

FourBandEq normalised(const FourBandEq& reading, const FourBandEq& normaliser) {
  return FourBandEq{
      normalisedBand(reading.high, normaliser.high), normalisedBand(reading.midHigh, normaliser.midHigh),
      normalisedBand(reading.midLow, normaliser.midLow), normalisedBand(reading.low, normaliser.low)};
}

std::size_t qHash(const FourBandEq& eq, std::size_t seed) {
  // The :: is needed because the qHash overloads of this namespace hide Qt's overload for double.
  return ::qHash(eq.high, seed) ^ ::qHash(eq.midHigh, seed) ^ ::qHash(eq.midLow, seed) ^
         ::qHash(eq.low, seed);
}

std::size_t qHash(const SignalData& data, std::size_t seed) {
  return ::qHash(data.sampleCounter, seed) ^ qHashRange(data.beats.begin(), data.beats.end(), seed) ^
         qHashRange(data.downbeats.begin(), data.downbeats.end(), seed) ^ qHash(data.instant, seed) ^
         qHash(data.average1, seed) ^ qHash(data.average2, seed) ^ qHash(data.average3, seed) ^
         qHash(data.average4, seed) ^ qHash(data.average5, seed) ^ qHash(data.normaliser, seed);
}

FourBandEq dco_decode_four_band_eq(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return FourBandEq{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1]), dco_decode_f_64(fields[2]),
                    dco_decode_f_64(fields[3])};
}

SignalData dco_decode_signal_data(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 10);
  // Positions 3 to 9 share one type, so a swap would still compile: the instant reading, the five
  // averages, then the normaliser.
  return SignalData{dco_decode_u_64(fields[0]),
                    dco_decode_list_prim_u_64_strict(fields[1]),
                    dco_decode_list_prim_u_64_strict(fields[2]),
                    dco_decode_four_band_eq(fields[3]),
                    dco_decode_four_band_eq(fields[4]),
                    dco_decode_four_band_eq(fields[5]),
                    dco_decode_four_band_eq(fields[6]),
                    dco_decode_four_band_eq(fields[7]),
                    dco_decode_four_band_eq(fields[8]),
                    dco_decode_four_band_eq(fields[9])};
}

GLOWMERE_SIGNAL_DATA_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
