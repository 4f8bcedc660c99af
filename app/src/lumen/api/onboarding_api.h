#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/onboarding.h"

namespace glowmere::engine {

// The operations of the engine module `onboarding`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class OnboardingApi {
 public:
  virtual ~OnboardingApi() = default;

  virtual QCoro::Task<OnboardingState> qxrootApiOnboardingReadOnboardingState() = 0;
  virtual QCoro::Task<void> qxrootApiOnboardingWriteOnboardingState(const OnboardingState& state) = 0;
};

}  // namespace glowmere::engine
