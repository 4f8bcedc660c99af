#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/effect.h"

namespace lumen {

// Where the effects module keeps its library effects.
class EffectStore {
 public:
  virtual ~EffectStore() = default;

  // Stores the effect under its id, replacing one stored with that id (which keeps its time of
  // creation). `now` is microseconds since the epoch.
  virtual void put(const Effect& effect, bool compiles, std::int64_t now) = 0;
  virtual std::optional<Effect> get(const std::string& id) = 0;
  virtual std::vector<EffectItem> items() = 0;
  // False when no effect has this id.
  virtual bool remove(const std::string& id) = 0;
};

// Where the effect_color module keeps its colour schemes.
class ColorSchemeStore {
 public:
  virtual ~ColorSchemeStore() = default;

  virtual void put(const EffectColorScheme& scheme) = 0;
  virtual std::vector<EffectColorScheme> all() = 0;
  // False when no scheme has this id.
  virtual bool remove(const std::string& id) = 0;
};

}  // namespace lumen
