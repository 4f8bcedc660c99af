/*
 * Defines the global notifier that carries the tutorial's current step.
 */
#include "onboarding.h"

namespace glowmere {

ValueNotifier<std::optional<OnboardingStep>> currentOnboardingStep;

}  // namespace glowmere
