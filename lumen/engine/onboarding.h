#pragma once

#include <optional>
#include <string>

#include "engine/settings_store.h"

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
  explicit OnboardingSettings(SettingsStore& store) : store_(store) {}

  OnboardingState read();
  void write(const OnboardingState& state);

 private:
  SettingsStore& store_;
};

}  // namespace lumen
