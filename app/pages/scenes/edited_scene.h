#pragma once

#include <optional>

#include "bridge/api/scene.h"
#include "kit/data/value_notifier.h"

namespace glowmere {

// The scene open in the scene editor, as last loaded, edited or saved, or none. The Scenes page
// sets it; the onboarding overlay follows it.
extern ValueNotifier<std::optional<engine::Scene>> editedScene;

}  // namespace glowmere
