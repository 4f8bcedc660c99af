#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/effect.h"
#include "engine/effect_store.h"

// The effects module: library effects kept in a store, embedded copies, exported files, JSON
// texts, the data documentation and the reports of the source check. Failures are EngineFailure.
namespace lumen {

class EffectModule {
 public:
  // Receives every report about an effect (the effect-error stream's items).
  using ErrorSink = std::function<void(const EffectError&)>;
  // Microseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  EffectModule(EffectStore& store, ErrorSink errors, Clock clock);

  // A new, unstored effect with a fresh id and the default name, runtime, source and parameters.
  static Effect create();
  // An unstored copy for a layer to hold: a fresh id, embeddedFrom the library effect's id.
  static Effect embed(const Effect& effect);

  std::vector<EffectItem> list();
  Effect read(const std::string& id);
  // Checks the source, reports each problem as a compile error and stores the effect.
  void write(const Effect& effect);
  void deleteById(const std::string& id);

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
  ErrorSink errors_;
  Clock clock_;
};

}  // namespace lumen
