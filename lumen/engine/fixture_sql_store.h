#pragma once

#include "engine/fixture_store.h"
#include "store/store.h"

namespace lumen {

// The fixtures with their mappings in the engine's database, as JSON records.
class SqlFixtureStore : public FixtureStore {
 public:
  explicit SqlFixtureStore(Store& store) : store_(store) {}

  std::vector<Fixture> all() override;
  void put(const Fixture& fixture) override;
  bool remove(const std::string& id) override;

 private:
  Store& store_;
};

}  // namespace lumen
