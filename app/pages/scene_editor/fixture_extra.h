#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/fixture.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/scene.h"

namespace glowmere {

// Every stored fixture by its id, in the engine's order.
using FixtureMap = engine::OrderedMap<engine::Fixture>;

// Reads every stored fixture into a map by id, in the order of the list; a later fixture with the
// same id replaces an earlier one in that one's place.
QCoro::Task<FixtureMap> allMap(engine::FixtureApi& fixtures);

}  // namespace glowmere
