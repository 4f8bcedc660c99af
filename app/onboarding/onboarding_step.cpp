/*
 * Translates tutorial steps to and from their stored names, and to the object name of the control
 * they point at. Both name lookups scan one table, so a name written through the first reads back
 * as the same step through the second.
 */
#include "onboarding/onboarding_step.h"

#include <array>
#include <utility>

namespace glowmere {

ValueNotifier<std::optional<OnboardingStep>> currentOnboardingStep;

namespace {

// A new enumerator needs a row here and a larger count; a step with no row would get a null name.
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
    // The match is exact and case-sensitive, so "fixturedevice" finds no step.
    if (name == QLatin1String(candidate)) return step;
  }
  return std::nullopt;
}

std::optional<QString> onboardingStepControl(OnboardingStep step) {
  // Without a default label, compilers can warn about an enumerator that has no case.
  switch (step) {
    case OnboardingStep::audio:
      return QStringLiteral("inputDevice");
    case OnboardingStep::fixtureDevice:
    case OnboardingStep::fixture:
      return QStringLiteral("listAddButton");
    case OnboardingStep::scene:
      return QStringLiteral("addScene");
    case OnboardingStep::addSceneFixture:
      return QStringLiteral("addSceneFixture");
    case OnboardingStep::effectMix:
      return QStringLiteral("loadFixtureEffectMix");
    case OnboardingStep::activateScene:
      return QStringLiteral("activateScene");
    case OnboardingStep::welcome:
    case OnboardingStep::enjoy:
      break;
  }
  return std::nullopt;
}

}  // namespace glowmere
