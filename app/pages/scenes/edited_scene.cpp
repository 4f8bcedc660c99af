/*
 * Defines the single notifier that the header declares for its users to share.
 */
#include "pages/scenes/edited_scene.h"

namespace glowmere {

ValueNotifier<std::optional<engine::Scene>> editedScene;

}  // namespace glowmere
