#pragma once

#include "engine/json.h"
#include "engine/scene.h"

// Scenes as JSON, the form in which they are stored. A scene read back equals the one written.
namespace lumen {

json::Value sceneToJson(const Scene& scene);
// Fails with json::Error naming what is missing or malformed.
Scene sceneFromJson(const json::Value& value);

}  // namespace lumen
