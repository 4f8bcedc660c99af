#pragma once

#include <optional>
#include <string>

namespace lumen {

// Where the tutorial stands: dismissed for good, and the name of its current step.
struct OnboardingState {
  bool dismissed = false;
  std::optional<std::string> step;
};

// Module onboarding: the tutorial's state kept in the settings; not dismissed and no step until
// one is written.
class OnboardingSettings {
 public:
  static OnboardingState read();
  static void write(const OnboardingState& state);
};

}  // namespace lumen
