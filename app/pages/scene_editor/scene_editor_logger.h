#pragma once

namespace glowmere {

// The logger of the scene editor and of the dialogs it opens.
inline constexpr const char* kSceneEditorLoggerName = "glowmere.scene_editor";

}  // namespace glowmere
