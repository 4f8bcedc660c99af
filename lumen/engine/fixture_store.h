#pragma once

#include <string>
#include <vector>

#include "engine/fixture.h"

namespace lumen {

// Where the fixture module keeps its fixtures, in the order they were first written.
class FixtureStore {
 public:
  virtual ~FixtureStore() = default;

  virtual std::vector<Fixture> all() = 0;
  // Replaces the fixture stored with this id in its place, or appends it.
  virtual void put(const Fixture& fixture) = 0;
  // False when no fixture has this id.
  virtual bool remove(const std::string& id) = 0;
};

}  // namespace lumen
