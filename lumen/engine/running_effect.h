#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/effect.h"
#include "engine/effect_errors.h"
#include "engine/effect_runner.h"

namespace lumen {

// One effect a preview runs, and how its frames go. A frame that fails is reported (runtimeError
// with its lines, runtimeExceeded) and shows the effect's last good colours; after the limit's
// number of failed frames in a row the effect is parked (effectParked) and shows nothing until it
// is started again from a changed source.
class RunningEffect {
 public:
  // The effect started with these inputs: its source checked and, for JavaScript, its top level
  // run; or the effect error that kept it from starting.
  static std::variant<std::shared_ptr<RunningEffect>, EffectError> start(const Effect& effect,
                                                                         const EffectColorScheme& scheme,
                                                                         const ScriptLimits& limits);

  // True when this runs the same program (id, runtime and source) as `effect`, so that it can
  // take the effect's parameters without starting again.
  bool runs(const Effect& effect) const;
  void setInputs(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme);

  // The colours of this frame (time counted from the first frame it renders), or none while it
  // has none to show.
  std::optional<std::vector<LightColor>> render(const FrameInput& input, const EffectErrorSink& errors);

 private:
  RunningEffect(const Effect& effect, std::unique_ptr<EffectRunner> runner, const ScriptLimits& limits);

  const std::string id_;
  const EffectRuntime runtime_;
  const std::string source_;
  const ScriptLimits limits_;
  std::mutex mutex_;
  std::unique_ptr<EffectRunner> runner_;
  std::optional<double> started_;
  std::int32_t failures_ = 0;
  bool parked_ = false;
  std::vector<LightColor> frame_;
  std::optional<std::vector<LightColor>> lastGood_;
};

}  // namespace lumen
