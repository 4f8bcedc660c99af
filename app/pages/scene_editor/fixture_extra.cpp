/*
 * Builds the map with a linear search per fixture: ids a, b, a give two entries, a with the third
 * fixture's data and then b.
 */
#include "pages/scene_editor/fixture_extra.h"

#include <algorithm>

namespace glowmere {

QCoro::Task<FixtureMap> allMap(engine::FixtureApi& fixtures) {
  std::vector<engine::Fixture> all = co_await fixtures.qxrootApiFixtureFixtureAll();
  FixtureMap map;
  for (engine::Fixture& fixture : all) {
    const auto same = std::find_if(map.begin(), map.end(),
                                   [&fixture](const auto& entry) { return entry.first == fixture.id; });
    if (same != map.end()) {
      same->second = std::move(fixture);
    } else {
      // Copied out first, because the fixture holding it is moved in the same call.
      QString id = fixture.id;
      map.emplace_back(std::move(id), std::move(fixture));
    }
  }
  co_return map;
}

}  // namespace glowmere
