#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/fixture.h"
#include "engine/fixture_store.h"
#include "engine/scene.h"
#include "engine/scene_module.h"
#include "engine/store_transactions.h"

// The fixture module: stored fixtures, their deletion from every scene that uses them, and edit
// mode. Failures are EngineFailure.
namespace lumen {

class FixtureModule {
 public:
  FixtureModule(FixtureStore& store, SceneModule& scenes, StoreTransactions& transactions)
      : store_(store), scenes_(scenes), transactions_(transactions) {}

  // A new, unstored fixture with a fresh id, this name and its lights laid out.
  static Fixture create(const std::string& name);

  std::vector<Fixture> all();
  void write(const Fixture& fixture);
  // Removes the stored fixture and takes it out of every stored scene that uses it, all in one
  // transaction, and out of what plays; the items of the scenes that changed.
  std::vector<SceneItem> remove(const std::string& id);

  // The fixture whose lights show edit mode: one at a time, the last one entered.
  void enterEditMode(const std::string& id);
  // Ends edit mode when this fixture is the one in it.
  void exitEditMode(const std::string& id);
  std::optional<std::string> editModeFixture();

 private:
  FixtureStore& store_;
  SceneModule& scenes_;
  StoreTransactions& transactions_;
  std::mutex mutex_;
  std::optional<std::string> editMode_;
};

}  // namespace lumen
