#pragma once

#include <string>

#include "engine/effect.h"
#include "engine/json.h"

// Effects as JSON: the engine's JSON texts and its exported effect files (".gmeffect"). Every
// field is kept exactly, 32-bit reals included, so an effect read back equals the one written.
namespace lumen {

json::Value effectToJson(const Effect& effect);
// Fails with json::Error naming what is missing or malformed.
Effect effectFromJson(const json::Value& value);

json::Value itemToJson(const EffectItem& item);

// The content of an exported effect file, and the effect read back from one.
std::string effectFileText(const Effect& effect);
Effect effectFromFileText(const std::string& text);

}  // namespace lumen
