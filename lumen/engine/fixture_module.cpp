/*
 * Creates, stores and deletes fixtures, and remembers in memory which one is in edit mode.
 * Deletion spans the fixture store and the scenes in one transaction, while the mutex guards the
 * edit mode alone.
 */
#include "engine/fixture_module.h"

#include "engine/fresh_id.h"
#include "engine/strip_fixture.h"

namespace lumen {

Fixture FixtureModule::create(const std::string& name) {
  return StripFixture::layOut(Fixture{freshId(), name, 0, 0, {}});
}

std::vector<Fixture> FixtureModule::all() {
  return store_.all();
}

void FixtureModule::write(const Fixture& fixture) {
  store_.put(fixture);
}

std::vector<SceneItem> FixtureModule::remove(const std::string& id) {
  std::vector<SceneItem> changed;
  transactions_.atomically([&] {
    store_.remove(id);
    changed = scenes_.removeFixtureEverywhere(id);
  });
  return changed;
}

void FixtureModule::enterEditMode(const std::string& id) {
  std::lock_guard lock(mutex_);
  editMode_ = id;
}

void FixtureModule::exitEditMode(const std::string& id) {
  std::lock_guard lock(mutex_);
  // If A was entered and then B, a late exit for A leaves B in edit mode.
  if (editMode_ == id) {
    editMode_.reset();
  }
}

std::optional<std::string> FixtureModule::editModeFixture() {
  std::lock_guard lock(mutex_);
  return editMode_;
}

}  // namespace lumen
