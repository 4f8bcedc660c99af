/*
 * Works out which fixtures a scene lists, and in what order, and finds the mix of one fixture.
 */
#include "pages/scene_editor/scene_fixtures.h"

#include <algorithm>

namespace glowmere {

std::vector<engine::Fixture> sceneFixtures(const engine::Scene& scene, const FixtureMap& fixtures) {
  std::vector<engine::Fixture> listed;
  for (const auto& state : scene.fixtures()) {
    const auto known = std::find_if(fixtures.begin(), fixtures.end(),
                                    [&state](const auto& entry) { return entry.first == state.first; });
    if (known != fixtures.end()) listed.push_back(known->second);
  }
  // QString's operator< compares UTF-16 code units, without locale.
  std::stable_sort(listed.begin(), listed.end(), [](const engine::Fixture& a, const engine::Fixture& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  return listed;
}

// The result points into the scene's own mixes, so it lasts no longer than they do.
const engine::EffectMix* effectMixOf(const engine::Scene& scene, const QString& fixtureId) {
  for (const auto& [id, mix] : scene.effectMixes()) {
    if (id == fixtureId) return &mix;
  }
  return nullptr;
}

}  // namespace glowmere
