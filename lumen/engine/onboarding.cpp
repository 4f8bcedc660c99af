#include "onboarding.h"

#include "store/settings.h"
#include "store/store.h"

namespace lumen {

namespace {
constexpr const char* kDismissed = "onboarding.dismissed";
constexpr const char* kStep = "onboarding.step";
}  // namespace

OnboardingState OnboardingSettings::read() {
  return Store::instance().use([](Database& database) {
    OnboardingState state;
    if (const auto dismissed = readSetting(database, kDismissed)) {
      const auto* flag = std::get_if<std::int64_t>(&*dismissed);
      state.dismissed = flag != nullptr && *flag != 0;
    }
    if (const auto step = readSetting(database, kStep)) {
      if (const auto* text = std::get_if<std::string>(&*step)) {
        state.step = *text;
      }
    }
    return state;
  });
}

void OnboardingSettings::write(const OnboardingState& state) {
  Store::instance().use([&state](Database& database) {
    writeSettings(database, {{kDismissed, std::int64_t{state.dismissed ? 1 : 0}},
                             {kStep, state.step ? StoreValue(*state.step) : StoreValue()}});
  });
}

}  // namespace lumen
