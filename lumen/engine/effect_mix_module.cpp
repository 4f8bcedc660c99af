/*
 * Serves the library's effect mixes: listing, reading, writing and deleting go to the store given
 * at construction, while new mixes, copies, files and JSON texts come from static functions that
 * touch no store. A mix from create, duplicate or readFromFile is therefore kept only once it is
 * passed to write, which stamps it with the clock's time. The store reports an unknown id as an
 * empty result or false, and this class turns that into an EngineFailure.
 */
#include "engine/effect_mix_module.h"

#include "engine/effect_mix_json.h"
#include "engine/embedded_effects.h"
#include "engine/engine_failure.h"
#include "engine/fresh_id.h"
#include "engine/scene_messages.h"
#include "engine/whole_file.h"

namespace lumen {

namespace {

constexpr const char* kDefaultMixName = "New mix";
constexpr const char* kDefaultLayerName = "Layer 1";

}  // namespace

EffectMixModule::EffectMixModule(EffectMixStore& store, Clock clock)
    : store_(store), clock_(std::move(clock)) {}

EffectMix EffectMixModule::create() {
  return EffectMix{freshId(), kDefaultMixName, {createLayer()}, std::nullopt, std::nullopt};
}

Layer EffectMixModule::createLayer() {
  return Layer{kDefaultLayerName, std::nullopt, {}, Blend::normal};
}

EffectMix EffectMixModule::duplicate(const EffectMix& mix) {
  EffectMix copy = mix;
  // Without a new id, writing the copy would replace the original in the store.
  copy.id = freshId();
  return copy;
}

std::vector<EffectMixItem> EffectMixModule::list() {
  return store_.items();
}

EffectMix EffectMixModule::read(const std::string& id) {
  std::optional<EffectMix> mix = store_.get(id);
  if (!mix) {
    throw EngineFailure(messages::noSuchEffectMix(id));
  }
  return std::move(*mix);
}

void EffectMixModule::write(const EffectMix& mix) {
  store_.put(mix, clock_());
}

void EffectMixModule::deleteById(const std::string& id) {
  if (!store_.remove(id)) {
    throw EngineFailure(messages::noSuchEffectMix(id));
  }
}

std::string EffectMixModule::toJson(const EffectMix& mix) {
  return json::write(mixToJson(mix), false);
}

std::string EffectMixModule::itemToJson(const EffectMixItem& item) {
  return json::write(mixItemToJson(item), false);
}

void EffectMixModule::writeToFile(const EffectMix& mix, const std::string& path) {
  writeWholeFile(path, mixFileText(mix));
}

EffectMix EffectMixModule::readFromFile(const std::string& path) {
  // Reading stays outside the try, so its own failures pass through unchanged and only malformed
  // content is reported as not being a mix file.
  const std::string text = readWholeFile(path);
  try {
    return mixFromFileText(text);
  } catch (const json::Error& error) {
    throw EngineFailure(messages::notAnEffectMixFile(error.what()));
  }
}

std::int64_t EffectMixModule::updateEmbeddedInstances(const Effect& library) {
  std::int64_t changed = 0;
  for (EffectMix& mix : store_.all()) {
    const std::int64_t inMix = refreshEmbeddedCopies(mix, library);
    // The loop works on copies from the store, so a changed mix must be put back. Untouched mixes
    // are skipped and keep their time of modification.
    if (inMix > 0) {
      store_.put(mix, clock_());
      changed += inMix;
    }
  }
  return changed;
}

}  // namespace lumen
