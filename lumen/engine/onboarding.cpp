/*
 * Keeps the tutorial's state under two settings keys: the dismissed flag as an integer, the step
 * as text.
 */
#include "engine/onboarding.h"

namespace lumen {

namespace {
constexpr const char* kDismissed = "onboarding.dismissed";
constexpr const char* kStep = "onboarding.step";
}  // namespace

OnboardingState OnboardingSettings::read() {
  OnboardingState state;
  if (const auto dismissed = store_.read(kDismissed)) {
    const auto* flag = std::get_if<std::int64_t>(&*dismissed);
    // Nonzero means dismissed; a value of another type counts as not dismissed.
    state.dismissed = flag != nullptr && *flag != 0;
  }
  if (const auto step = store_.read(kStep)) {
    // A value that is not text leaves the step unset.
    if (const auto* text = std::get_if<std::string>(&*step)) {
      state.step = *text;
    }
  }
  return state;
}

void OnboardingSettings::write(const OnboardingState& state) {
  store_.write({{kDismissed, std::int64_t{state.dismissed ? 1 : 0}},
                {kStep, state.step ? StoreValue(*state.step) : StoreValue()}});
}

}  // namespace lumen
