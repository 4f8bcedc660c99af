/*
 * Defines the global notifier that carries a pending Settings tab request.
 */
#include "onboarding/settings_request.h"

namespace glowmere {

ValueNotifier<std::optional<SettingsRequest>> settingsRequest;

}  // namespace glowmere
