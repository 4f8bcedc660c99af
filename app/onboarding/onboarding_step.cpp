#include "onboarding/onboarding_step.h"

#include <array>
#include <utility>

namespace glowmere {

ValueNotifier<std::optional<OnboardingStep>> currentOnboardingStep;

namespace {

constexpr std::array<std::pair<OnboardingStep, const char*>, 9> kStepNames{{
    {OnboardingStep::welcome, "welcome"},
    {OnboardingStep::audio, "audio"},
    {OnboardingStep::fixtureDevice, "fixtureDevice"},
    {OnboardingStep::fixture, "fixture"},
    {OnboardingStep::scene, "scene"},
    {OnboardingStep::addSceneFixture, "addSceneFixture"},
    {OnboardingStep::effectMix, "effectMix"},
    {OnboardingStep::activateScene, "activateScene"},
    {OnboardingStep::enjoy, "enjoy"},
}};

}  // namespace

QString onboardingStepName(OnboardingStep step) {
  for (const auto& [candidate, name] : kStepNames) {
    if (candidate == step) return QString::fromLatin1(name);
  }
  return {};
}

std::optional<OnboardingStep> onboardingStepFromName(const QString& name) {
  for (const auto& [step, candidate] : kStepNames) {
    if (name == QLatin1String(candidate)) return step;
  }
  return std::nullopt;
}

}  // namespace glowmere
