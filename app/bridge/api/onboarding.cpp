/*
 * Carries the tutorial's state across the engine boundary: a reply is decoded by field position
 * into OnboardingState, and a state to be written is filled into a wire struct inside a box
 * obtained through the platform.
 */
#include "bridge/api/onboarding.h"

#include <QHashFunctions>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

std::size_t qHash(const OnboardingState& state, std::size_t seed) {
  // Hashing has_value keeps an absent step apart from a present but empty one, which operator==
  // treats as different.
  return qHashMulti(seed, state.dismissed, state.step.has_value(), state.step.value_or(QString()));
}

OnboardingState dco_decode_onboarding_state(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return OnboardingState{dco_decode_bool(fields[0]), dco_decode_opt_String(fields[1])};
}

void cst_api_fill_to_wire_onboarding_state(LumenLibApiImplPlatform& platform, const OnboardingState& state,
                                           wire_cst_onboarding_state& wire) {
  wire.dismissed = LumenLibApiImplPlatform::cst_encode_bool(state.dismissed);
  wire.step = platform.cst_encode_opt_String(state.step);
}

wire_cst_onboarding_state* cst_encode_box_autoadd_onboarding_state(LumenLibApiImplPlatform& platform,
                                                                   const OnboardingState& state) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_onboarding_state, state,
                            [&platform](const OnboardingState& value, wire_cst_onboarding_state& wire) {
                              cst_api_fill_to_wire_onboarding_state(platform, value, wire);
                            });
}

// The rows of the onboarding list in engine_operations.h are expanded here, so a changed row takes
// effect without an edit in this place.
GLOWMERE_ONBOARDING_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
