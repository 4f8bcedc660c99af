#pragma once

#include <vector>

#include "bridge/api/scene.h"
#include "pages/scene_editor/fixture_extra.h"

namespace glowmere {

// The scene's fixtures as every pane lists them: the known fixtures of its fixture states (ids the
// map does not know are left out), by name and then by id, both in plain code-unit order.
std::vector<engine::Fixture> sceneFixtures(const engine::Scene& scene, const FixtureMap& fixtures);

// The scene's effect mix for a fixture, none when it has none.
const engine::EffectMix* effectMixOf(const engine::Scene& scene, const QString& fixtureId);

}  // namespace glowmere
