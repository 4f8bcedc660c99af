#pragma once

#include <string>
#include <vector>

#include "engine/fixture.h"
#include "store/database.h"

// The stored fixtures with their mappings, in the order they were first written.
namespace lumen {

std::vector<Fixture> readFixtures(Database& database);
void putFixture(Database& database, const Fixture& fixture);
void removeFixture(Database& database, const std::string& id);

}  // namespace lumen
