#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/effect.h"
#include "engine/effect_color.h"
#include "engine/frame_signal.h"
#include "engine/light_color.h"

// What renders one effect, frame by frame, for a strip of lights.
namespace lumen {

struct FrameInput {
  std::uint32_t lightCount = 0;
  // Seconds since the effect started.
  double time = 0.0;
  FrameSignal signal;
};

// Why a script could not start or could not render a frame: a compile error, a runtime error with
// its line, the frame budget spent, or the engine's own failure.
struct RunFailure {
  EffectErrorKind kind = EffectErrorKind::runtimeError;
  std::string message;
  std::vector<std::int32_t> lineNumbers;
};

// How long a script may run for one frame, and after how many failed frames in a row an effect
// is parked until its source changes.
struct ScriptLimits {
  std::chrono::nanoseconds budget{std::chrono::milliseconds(4)};
  std::int32_t parkAfterFailures = 5;
};

class EffectRunner {
 public:
  virtual ~EffectRunner() = default;

  // The parameter values and the scheme the effect reads from the next frame on.
  virtual void setInputs(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme) = 0;
  // Fills `colors` with one colour per light; or says why the frame failed, `colors` then being
  // of no use.
  virtual std::optional<RunFailure> render(const FrameInput& input, std::vector<LightColor>& colors) = 0;
};

}  // namespace lumen
