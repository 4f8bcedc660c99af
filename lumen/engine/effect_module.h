#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect.h"
#include "engine/effect_errors.h"
#include "engine/effect_mix_module.h"
#include "engine/effect_store.h"
#include "engine/scene_module.h"
#include "engine/store_transactions.h"

// The effects module: library effects kept in a store, embedded copies and their update, exported
// files, JSON texts, the data documentation and the reports of the source check. Failures are
// EngineFailure.
namespace lumen {

class EffectModule {
 public:
  // Microseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  // The modules whose stored values hold embedded copies of library effects.
  struct EmbeddedCopies {
    SceneModule& scenes;
    EffectMixModule& mixes;
    StoreTransactions& transactions;
  };

  // `errors` receives every report about an effect (the effect-error stream's items).
  EffectModule(EffectStore& store, EffectErrorSink errors, Clock clock, EmbeddedCopies copies);

  // A new, unstored effect with a fresh id and the default name, runtime, source and parameters.
  static Effect create();
  // An unstored copy for a layer to hold: a fresh id, embeddedFrom the library effect's id.
  static Effect embed(const Effect& effect);

  std::vector<EffectItem> list();
  Effect read(const std::string& id);
  // Checks the source (for JavaScript, compiles it too), reports each problem as a compile error
  // and stores the effect.
  void write(const Effect& effect);
  void deleteById(const std::string& id);

  // Brings every embedded copy of this library effect up to date, in the stored scenes and what
  // plays and in the stored mixes, all in one transaction: the number of copies changed in
  // scenes and in mixes.
  std::pair<std::int64_t, std::int64_t> updateEmbeddedInstances(const Effect& library);

  static std::string toJson(const Effect& effect);
  static std::string itemToJson(const EffectItem& item);
  // Writes the exported effect file in place of any file of that name, all or nothing.
  static void writeToFile(const Effect& effect, const std::string& path);
  static Effect readFromFile(const std::string& path);

  // What the script receives: its entry function, the frame inputs, its parameters with their
  // current values, and the scheme's colours.
  static std::string dataDocumentation(const Effect& effect, const EffectColorScheme& scheme);

 private:
  EffectStore& store_;
  EffectErrorSink errors_;
  Clock clock_;
  EmbeddedCopies copies_;
};

}  // namespace lumen
