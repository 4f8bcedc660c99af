#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect_color.h"
#include "engine/effect_mix.h"

// The engine's records of the scene module.
namespace lumen {

struct FixtureState {
  std::optional<std::string> effectMixId;
  float brightness = 1.0F;
  bool isOn = true;
  bool operator==(const FixtureState&) const = default;
};

struct Scene {
  std::int64_t id = 0;
  std::string name;
  // Both maps keep the order in which their entries were given.
  std::vector<std::pair<std::string, FixtureState>> fixtures;
  std::vector<std::pair<std::string, EffectMix>> effectMixes;
  EffectColorScheme colorScheme;
  bool operator==(const Scene&) const = default;
};

struct SceneItem {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const SceneItem&) const = default;
};

}  // namespace lumen
