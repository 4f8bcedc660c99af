#pragma once

#include <cstdint>
#include <string>

// The texts of the effect_mix and scene modules' failures, shared by the code and its tests.
namespace lumen::messages {

inline std::string noSuchEffectMix(const std::string& id) {
  return "no effect mix with id " + id;
}
inline std::string notAnEffectMixFile(const std::string& reason) {
  return "not an effect mix file: " + reason;
}
inline std::string noSuchScene(std::int64_t id) {
  return "no scene with id " + std::to_string(id);
}
inline std::string noSuchSceneFixture(std::int64_t sceneId, const std::string& fixtureId) {
  return "scene " + std::to_string(sceneId) + " has no fixture " + fixtureId;
}

}  // namespace lumen::messages
