#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/effect_mix.h"
#include "engine/effect_mix_store.h"

// The effect_mix module: the library's mixes kept in a store, new mixes and layers with their
// defaults, copies, exported files and JSON texts. Failures are EngineFailure.
namespace lumen {

class EffectMixModule {
 public:
  // Microseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  EffectMixModule(EffectMixStore& store, Clock clock);

  // A new, unstored mix with a fresh id, the default name and one default layer.
  static EffectMix create();
  // A new layer: the default name, no effect, no transforms, normal blend.
  static Layer createLayer();
  // An unstored copy under a fresh id; everything else, the scene fixture included, is kept.
  static EffectMix duplicate(const EffectMix& mix);

  std::vector<EffectMixItem> list();
  EffectMix read(const std::string& id);
  void write(const EffectMix& mix);
  void deleteById(const std::string& id);

  static std::string toJson(const EffectMix& mix);
  static std::string itemToJson(const EffectMixItem& item);
  static void writeToFile(const EffectMix& mix, const std::string& path);
  static EffectMix readFromFile(const std::string& path);

  // Refreshes the embedded copies of `library` held by the stored mixes; the number of copies
  // changed.
  std::int64_t updateEmbeddedInstances(const Effect& library);

 private:
  EffectMixStore& store_;
  Clock clock_;
};

}  // namespace lumen
