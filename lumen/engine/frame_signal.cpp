/*
 * Turns the synthetic audio into the levels that one preview frame follows. FrameSignals::next
 * steps the generator and the frame count together, so it must be called once per frame and in
 * order; FrameSignal::level then picks the value a binding asks for from that snapshot.
 */
#include "engine/frame_signal.h"

#include <algorithm>

namespace lumen {

namespace {

double scaled(double value, double normaliser) {
  // The clamp caps a reading above its normaliser: 3 against 2 gives 1, not 1.5.
  return std::clamp(value / normaliser, 0.0, 1.0);
}

FourBandEq normalised(const FourBandEq& reading, const FourBandEq& normaliser) {
  return FourBandEq{scaled(reading.high, normaliser.high), scaled(reading.midHigh, normaliser.midHigh),
                    scaled(reading.midLow, normaliser.midLow), scaled(reading.low, normaliser.low)};
}

// Bands in the order high, mid-high, mid-low, low.
double band(const FourBandEq& eq, int index) {
  switch (index) {
    case 0:
      return eq.high;
    case 1:
      return eq.midHigh;
    case 2:
      return eq.midLow;
    default:
      return eq.low;
  }
}

}  // namespace

double FrameSignal::level(const Binding& binding) const {
  using Kind = Binding::Kind;
  switch (binding.kind) {
    case Kind::beat:
      return beat;
    case Kind::downbeat:
      return downbeat;
    case Kind::eqHigh:
    case Kind::eqMidHigh:
    case Kind::eqMidLow:
    case Kind::eqLow: {
      // Relies on the four eq kinds being declared consecutively in the order band uses.
      const int index = static_cast<int>(binding.kind) - static_cast<int>(Kind::eqHigh);
      const auto option = static_cast<std::size_t>(binding.option.value_or(EqBindingOption::instant));
      // Option 0 is the instant reading and option n is averages[n - 1], so option 1 reads
      // averages[0]; at throws beyond the fifth average.
      return band(option == 0 ? instant : averages.at(option - 1), index);
    }
    case Kind::highs:
    case Kind::midHighs:
    case Kind::midLows:
    case Kind::lows:
      return band(instant, static_cast<int>(binding.kind) - static_cast<int>(Kind::highs));
  }
  return 0.0;
}

FrameSignal FrameSignals::next() {
  // Multiplying by the count avoids accumulated rounding, and the post-increment puts the first
  // frame at 0.
  const auto at = std::chrono::duration_cast<std::chrono::microseconds>(frame_ * count_++);
  const SignalData data = generator_.next();
  FrameSignal signal;
  signal.beat = beat_.envelope(at);
  signal.downbeat = bar_.envelope(at);
  signal.instant = normalised(data.instant, data.normaliser);
  for (std::size_t i = 0; i < data.averages.size(); ++i) {
    signal.averages.at(i) = normalised(data.averages.at(i), data.normaliser);
  }
  return signal;
}

}  // namespace lumen
