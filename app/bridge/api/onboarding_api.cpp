/*
 * Sends the reading and writing of the tutorial state to the engine, the read with a reply port
 * alone and the write with a boxed record.
 */
#include "bridge/api/onboarding_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<OnboardingState> LumenLibApiImpl::qxrootApiOnboardingReadOnboardingState() {
  // The empty braces leave this codec without an error decoder, unlike the write, which decodes an
  // engine error.
  return callPortOnly<OnboardingState>(*this,
                                       &LumenLibWire::wire__qxroot__api__onboarding__read_onboarding_state,
                                       {dco_decode_onboarding_state, {}});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiOnboardingWriteOnboardingState(const OnboardingState& state) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__onboarding__write_onboarding_state,
                              state, cst_encode_box_autoadd_onboarding_state,
                              {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
