#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/curve.h"
#include "engine/effect.h"

// The engine's records of the effect_mix module.
namespace lumen {

// Wire order.
enum class Blend : std::int32_t { normal, add, screen, dodge, burn, lighten, darken };
inline constexpr std::int32_t kBlendCount = 7;

struct Layer {
  std::string name;
  // An embedded copy of a library effect, or none yet.
  std::optional<Effect> effect;
  std::vector<LayerTransform> transforms;
  Blend blend = Blend::normal;
  bool operator==(const Layer&) const = default;
};

struct EffectMix {
  std::string id;
  std::string name;
  std::vector<Layer> layers;
  // The scene fixture that holds the mix; both absent for a mix of the library.
  std::optional<std::int64_t> sceneId;
  std::optional<std::string> fixtureId;
  bool operator==(const EffectMix&) const = default;
};

// The list entry of a stored mix: when it was first and last written (microseconds since the
// epoch, UTC).
struct EffectMixItem {
  std::string id;
  std::string name;
  std::int64_t createdMicros = 0;
  std::int64_t modifiedMicros = 0;
  bool operator==(const EffectMixItem&) const = default;
};

}  // namespace lumen
