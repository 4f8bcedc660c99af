#pragma once

#include <QString>

#include <optional>

#include "kit/data/value_notifier.h"

namespace glowmere {

// The steps of the onboarding tutorial, in the order it walks through them.
enum class OnboardingStep {
  welcome,
  audio,
  fixtureDevice,
  fixture,
  scene,
  addSceneFixture,
  effectMix,
  activateScene,
  enjoy,
};

// The tutorial's current step, or none. The onboarding overlay sets it; pages read it to point
// the user at the control the step asks for.
extern ValueNotifier<std::optional<OnboardingStep>> currentOnboardingStep;

// How a step is stored in the onboarding state: the enumerator's own name, such as "fixtureDevice".
QString onboardingStepName(OnboardingStep step);
// The step stored under `name`, or none for a name no step has.
std::optional<OnboardingStep> onboardingStepFromName(const QString& name);

// The object name of the control that `step` asks the user to use, or none for a step whose only
// control is the card's own button.
std::optional<QString> onboardingStepControl(OnboardingStep step);

}  // namespace glowmere
