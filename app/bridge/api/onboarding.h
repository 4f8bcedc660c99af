#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>

#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Module onboarding: where the tutorial stands.
namespace glowmere::engine {

// Whether the user closed the tutorial for good, and the name of its current step ("welcome",
// "audio", ...) or none. An immutable value.
struct OnboardingState {
  bool dismissed = false;
  std::optional<QString> step;

  friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

std::size_t qHash(const OnboardingState& state, std::size_t seed = 0);

OnboardingState dco_decode_onboarding_state(const WireValue& raw);
void cst_api_fill_to_wire_onboarding_state(LumenLibApiImplPlatform& platform, const OnboardingState& state,
                                           wire_cst_onboarding_state& wire);
wire_cst_onboarding_state* cst_encode_box_autoadd_onboarding_state(LumenLibApiImplPlatform& platform,
                                                                   const OnboardingState& state);

// Read once at start by the root screen.
QCoro::Task<OnboardingState> readOnboardingState();
// Fails with the engine's EngineException.
QCoro::Task<void> writeOnboardingState(const OnboardingState& state);

}  // namespace glowmere::engine
