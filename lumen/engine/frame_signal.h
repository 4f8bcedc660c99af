#pragma once

#include <array>
#include <chrono>

#include "engine/audio.h"
#include "engine/curve.h"
#include "engine/signal_data.h"

// What the audio gives one preview frame: the beat and downbeat envelopes and the four bands,
// instant and averaged, each scaled by its normaliser to 0..1.
namespace lumen {

struct FrameSignal {
  // 1 on a beat (on the first beat of a bar), falling towards 0 until the next.
  double beat = 0.0;
  double downbeat = 0.0;
  FourBandEq instant;
  std::array<FourBandEq, 5> averages{};

  // The level a transform's binding follows, from 0 to 1.
  double level(const Binding& binding) const;
};

// The signal of consecutive frames `frame` apart, from the synthetic audio with this beat.
class FrameSignals {
 public:
  FrameSignals(std::chrono::milliseconds beat, std::chrono::milliseconds frame)
      : beat_(beat), bar_(beat * kBeatsPerBar), frame_(frame), generator_(beat, frame) {}

  FrameSignal next();

 private:
  SyntheticBeat beat_;
  SyntheticBeat bar_;
  std::chrono::milliseconds frame_;
  SignalGenerator generator_;
  std::int64_t count_ = 0;
};

}  // namespace lumen
