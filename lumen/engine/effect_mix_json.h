#pragma once

#include <string>

#include "engine/effect_mix.h"
#include "engine/json.h"

// Effect mixes as JSON: the engine's JSON texts, its exported mix files (".gmmix") and the form
// in which mixes are stored. A mix read back equals the one written.
namespace lumen {

json::Value mixToJson(const EffectMix& mix);
// Fails with json::Error naming what is missing or malformed.
EffectMix mixFromJson(const json::Value& value);

json::Value mixItemToJson(const EffectMixItem& item);

std::string mixFileText(const EffectMix& mix);
EffectMix mixFromFileText(const std::string& text);

}  // namespace lumen
