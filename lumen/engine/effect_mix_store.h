#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/effect_mix.h"

namespace lumen {

// Where the effect_mix module keeps the library's mixes.
class EffectMixStore {
 public:
  virtual ~EffectMixStore() = default;

  // Stores the mix under its id, replacing one stored with that id (which keeps its time of
  // creation). `now` is microseconds since the epoch.
  virtual void put(const EffectMix& mix, std::int64_t now) = 0;
  virtual std::optional<EffectMix> get(const std::string& id) = 0;
  virtual std::vector<EffectMixItem> items() = 0;
  virtual std::vector<EffectMix> all() = 0;
  // False when no mix has this id.
  virtual bool remove(const std::string& id) = 0;
};

}  // namespace lumen
