#pragma once

#include "engine/effect_mix_store.h"
#include "store/store.h"

namespace lumen {

// The library's effect mixes in the engine's database: one row per mix, the mix as JSON beside
// the columns its list entry needs.
class SqlEffectMixStore : public EffectMixStore {
 public:
  explicit SqlEffectMixStore(Store& store) : store_(store) {}

  void put(const EffectMix& mix, std::int64_t now) override;
  std::optional<EffectMix> get(const std::string& id) override;
  std::vector<EffectMixItem> items() override;
  std::vector<EffectMix> all() override;
  bool remove(const std::string& id) override;

 private:
  Store& store_;
};

}  // namespace lumen
