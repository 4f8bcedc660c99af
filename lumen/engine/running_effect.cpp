/*
 * Starts an effect by checking its source and choosing a runner for its runtime, then renders
 * frames through that runner. One mutex covers rendering and input changes, so new inputs take
 * effect between frames. The failure count, the parked flag and the last good colours carry over
 * from frame to frame and decide what a failed one shows.
 */
#include "engine/running_effect.h"

#include "engine/effect_check.h"
#include "engine/js_effect_runner.h"
#include "engine/wgsl_stand_in.h"

namespace lumen {

std::variant<std::shared_ptr<RunningEffect>, EffectError> RunningEffect::start(
    const Effect& effect, const EffectColorScheme& scheme, const ScriptLimits& limits) {
  const std::vector<CompileProblem> problems = compileProblems(effect.runtime, effect.source);
  if (!problems.empty()) {
    return EffectError{EffectErrorKind::compileError, effect.id, problems.front().message,
                       problems.front().lineNumbers};
  }
  std::unique_ptr<EffectRunner> runner;
  if (effect.runtime == EffectRuntime::javascript) {
    auto started = JsEffectRunner::start(effect.source, effect.parameters, scheme, limits.budget);
    if (auto* failure = std::get_if<RunFailure>(&started)) {
      return EffectError{failure->kind, effect.id, std::move(failure->message),
                         std::move(failure->lineNumbers)};
    }
    runner = std::move(std::get<std::unique_ptr<JsEffectRunner>>(started));
  } else {
    runner = std::make_unique<WgslStandIn>(effect.parameters, scheme);
  }
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<RunningEffect>(new RunningEffect(effect, std::move(runner), limits));
}

RunningEffect::RunningEffect(const Effect& effect, std::unique_ptr<EffectRunner> runner,
                             const ScriptLimits& limits)
    : id_(effect.id),
      runtime_(effect.runtime),
      source_(effect.source),
      limits_(limits),
      runner_(std::move(runner)) {}

bool RunningEffect::runs(const Effect& effect) const {
  return effect.id == id_ && effect.runtime == runtime_ && effect.source == source_;
}

void RunningEffect::setInputs(const std::vector<EffectParameter>& parameters,
                              const EffectColorScheme& scheme) {
  std::lock_guard lock(mutex_);
  runner_->setInputs(parameters, scheme);
}

std::optional<std::vector<LightColor>> RunningEffect::render(const FrameInput& input,
                                                             const EffectErrorSink& errors) {
  std::lock_guard lock(mutex_);
  if (parked_) {
    return std::nullopt;
  }
  // A stream opened again counts its frames from the start again.
  if (!started_ || input.time < *started_) {
    // Frames at 12.0 and 12.5 render as 0.0 and 0.5; a following one at 3.0 becomes the new origin
    // and renders as 0.0.
    started_ = input.time;
  }
  FrameInput own = input;
  own.time -= *started_;
  std::optional<RunFailure> failure = runner_->render(own, frame_);
  if (!failure) {
    failures_ = 0;
    // The runner writes into frame_, so the good colours are kept as a copy that a later failing
    // frame cannot disturb.
    lastGood_ = frame_;
    return lastGood_;
  }
  // Called with the lock held, so the sink must not call render() or setInputs() on this effect.
  errors(EffectError{failure->kind, id_, std::move(failure->message), std::move(failure->lineNumbers)});
  // With a limit of 3, two failures followed by a good frame start again from 0, while the third
  // in a row parks the effect.
  if (++failures_ >= limits_.parkAfterFailures) {
    parked_ = true;
    lastGood_.reset();
    errors(EffectError{EffectErrorKind::effectParked, id_, {}, {}});
  }
  return lastGood_;
}

}  // namespace lumen
