/*
 * Creates colour schemes and passes reads and writes on to the scheme store, turning a failed
 * removal into an EngineFailure.
 */
#include "engine/effect_color_module.h"

#include "engine/effect_messages.h"
#include "engine/engine_failure.h"
#include "engine/fresh_id.h"

namespace lumen {

EffectColorScheme EffectColorModule::create() {
  // Nothing is stored until the caller passes the scheme to write().
  return EffectColorScheme{freshId(), "New colour scheme", defaultRoles()};
}

void EffectColorModule::write(const EffectColorScheme& scheme) {
  store_.put(scheme);
}

void EffectColorModule::deleteScheme(const EffectColorScheme& scheme) {
  // Only the id decides what is removed; the other fields are not compared.
  if (!store_.remove(scheme.id)) {
    throw EngineFailure(messages::noSuchColorScheme(scheme.id));
  }
}

std::vector<EffectColorScheme> EffectColorModule::readAll() {
  return store_.all();
}

}  // namespace lumen
