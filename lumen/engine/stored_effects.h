#pragma once

#include "engine/effect_store.h"
#include "store/store.h"

// The library effects and colour schemes in the engine's database. Effects are kept as their JSON
// form beside the columns their list needs; every write is one transaction.
namespace lumen {

class StoredEffects : public EffectStore {
 public:
  explicit StoredEffects(Store& store) : store_(store) {}

  void put(const Effect& effect, bool compiles, std::int64_t now) override;
  std::optional<Effect> get(const std::string& id) override;
  // In the order they were first stored.
  std::vector<EffectItem> items() override;
  bool remove(const std::string& id) override;

 private:
  Store& store_;
};

class StoredColorSchemes : public ColorSchemeStore {
 public:
  explicit StoredColorSchemes(Store& store) : store_(store) {}

  void put(const EffectColorScheme& scheme) override;
  // In the order they were first stored.
  std::vector<EffectColorScheme> all() override;
  bool remove(const std::string& id) override;

 private:
  Store& store_;
};

}  // namespace lumen
