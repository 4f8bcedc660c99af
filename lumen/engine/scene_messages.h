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
inline std::string noSuchSceneFixture(std::int64_t scene_id, const std::string& fixture_id) {
  return "scene " + std::to_string(scene_id) + " has no fixture " + fixture_id;
}

}  // namespace lumen::messages
