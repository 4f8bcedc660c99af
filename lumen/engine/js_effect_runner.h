#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/effect_runner.h"
#include "engine/script_checker.h"

struct duk_hthread;

// A JavaScript effect run for real, in a script engine of its own. The script defines
//   function render(light, lightCount, time) -> [r, g, b]
// called once per light and frame, each channel from 0 to 1, and reads the globals `params` (the
// parameter values by name), `scheme` (the scheme's colours by role) and `signal` (the audio:
// beat, downbeat, high, midHigh, midLow, low, each from 0 to 1). A colour is [r, g, b].
namespace lumen {

class JsEffectRunner : public EffectRunner {
 public:
  // Compiles the source with its loops guarded, sets the inputs, runs its top level within the
  // budget and finds its render function; or the failure that kept it from starting.
  static std::variant<std::unique_ptr<JsEffectRunner>, RunFailure> start(
      std::string_view source, const std::vector<EffectParameter>& parameters,
      const EffectColorScheme& scheme, std::chrono::nanoseconds budget);

  // The first syntax error of the source, as the script engine reports it, or none.
  static std::optional<CompileProblem> syntaxProblem(std::string_view source);

  ~JsEffectRunner() override;
  JsEffectRunner(const JsEffectRunner&) = delete;
  JsEffectRunner& operator=(const JsEffectRunner&) = delete;

  void setInputs(const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme) override;
  // A frame whose script throws fails with the error's text and line; one that takes longer
  // than the budget (in the thread's processor time) fails as runtimeExceeded.
  std::optional<RunFailure> render(const FrameInput& input, std::vector<LightColor>& colors) override;

 private:
  JsEffectRunner(duk_hthread* context, std::chrono::nanoseconds budget)
      : context_(context), budget_(budget) {}

  duk_hthread* context_;
  std::chrono::nanoseconds budget_;
  // Set when the script engine itself failed; every later frame fails as an internal error.
  bool broken_ = false;
};

}  // namespace lumen
