/*
 * Pins the text each onboarding step is stored under, in both directions, and checks that a text
 * belonging to no step reads back as nullopt instead of falling to some default step.
 */
#include <gtest/gtest.h>

#include "onboarding/onboarding_step.h"

namespace glowmere {
namespace {

TEST(OnboardingStepNameTest, EveryStepIsStoredUnderItsOwnNameAndReadBack) {
  const std::vector<std::pair<OnboardingStep, QString>> rows{
      {OnboardingStep::welcome, "welcome"},
      {OnboardingStep::audio, "audio"},
      {OnboardingStep::fixtureDevice, "fixtureDevice"},
      {OnboardingStep::fixture, "fixture"},
      {OnboardingStep::scene, "scene"},
      {OnboardingStep::addSceneFixture, "addSceneFixture"},
      {OnboardingStep::effectMix, "effectMix"},
      {OnboardingStep::activateScene, "activateScene"},
      {OnboardingStep::enjoy, "enjoy"},
  };
  for (const auto& [step, name] : rows) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(onboardingStepName(step), name);
    EXPECT_EQ(onboardingStepFromName(name), step);
  }
}

TEST(OnboardingStepNameTest, ANameNoStepHasReadsAsNone) {
  // Matching is exact: the empty text, a capital letter, an underscore spelling and a trailing
  // blank must each fail.
  for (const QString name : {"", "Welcome", "fixture_device", "welcome "}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(onboardingStepFromName(name), std::nullopt);
  }
}

}  // namespace
}  // namespace glowmere
