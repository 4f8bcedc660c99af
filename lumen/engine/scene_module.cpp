/*
 * Edits scenes, keeps them in the store, and holds a copy of the active one in memory. Methods
 * that return a Scene only build or change a value, which reaches the store through write(). The
 * active copy is separate: run() and activateById() replace it, load() updates it, and bulk
 * changes are applied to the store first and then to it. The lock guards that copy and is released
 * before sceneChanged_ is called, so the callback may call back into this class.
 */
#include "engine/scene_module.h"

#include <algorithm>
#include <unordered_set>

#include "engine/embedded_effects.h"
#include "engine/engine_failure.h"
#include "engine/scene_messages.h"

namespace lumen {

namespace {

// A linear search, as the entries are a list of pairs in given order; returns end() when the key
// is absent.
template <typename Entries>
auto findEntry(Entries& entries, const std::string& key) {
  return std::find_if(entries.begin(), entries.end(),
                      [&key](const auto& entry) { return entry.first == key; });
}

std::int64_t refreshScene(Scene& scene, const Effect& library) {
  std::int64_t changed = 0;
  for (auto& entry : scene.effectMixes) {
    changed += refreshEmbeddedCopies(entry.second, library);
  }
  return changed;
}

}  // namespace

SceneModule::SceneModule(SceneStore& store, StoreTransactions& transactions, SceneChanged sceneChanged)
    : store_(store), transactions_(transactions), sceneChanged_(std::move(sceneChanged)) {}

// Callers hold mutex_, which also guards the restoring at first use. An active id whose scene is
// no longer stored leaves nothing active.
std::optional<Scene>& SceneModule::active() {
  // The scene active when the engine last stopped plays again, in its stored version. Read at
  // the first use, once the engine has opened its store, rather than at construction.
  if (!restored_) {
    if (const std::optional<std::int64_t> id = store_.activeId()) {
      playing_ = store_.get(*id);
    }
    restored_ = true;
  }
  return playing_;
}

void SceneModule::keepActiveId(std::optional<std::int64_t> before, std::optional<std::int64_t> after) {
  // Running scene 5 while 5 is active writes nothing; running it while 3 is active stores 5.
  // Callers do this before replacing the active scene, so a failing store leaves that scene in
  // place.
  if (before != after) store_.setActiveId(after);
}

std::vector<SceneItem> SceneModule::list() {
  std::vector<SceneItem> items;
  for (const Scene& scene : store_.all()) {
    items.push_back(SceneItem{scene.id, scene.name});
  }
  return items;
}

Scene SceneModule::read(std::int64_t id) {
  std::optional<Scene> scene = store_.get(id);
  if (!scene) {
    throw EngineFailure(messages::noSuchScene(id));
  }
  return std::move(*scene);
}

// Only the id is taken from the store; the scene itself is not stored until it is written.
Scene SceneModule::create(const std::string& name, const EffectColorScheme& scheme) {
  return Scene{store_.issueId(), name, {}, {}, scheme};
}

void SceneModule::write(const Scene& scene) {
  store_.put(scene);
}

void SceneModule::remove(const Scene& scene) {
  if (!store_.remove(scene.id)) {
    throw EngineFailure(messages::noSuchScene(scene.id));
  }
  std::lock_guard lock(mutex_);
  if (active() && active()->id == scene.id) {
    active().reset();
    store_.setActiveId(std::nullopt);
  }
}

Scene SceneModule::duplicate(const Scene& scene, const std::string& name) {
  Scene copy = scene;
  copy.id = store_.issueId();
  copy.name = name;
  for (auto& entry : copy.effectMixes) {
    // Each mix names the scene that holds it, so the copies must point to the new id.
    entry.second.sceneId = copy.id;
  }
  return copy;
}

Scene SceneModule::addFixture(Scene scene, const std::string& fixtureId) {
  // A fixture already present keeps its state; a new one starts on, at full brightness and without
  // a mix.
  if (findEntry(scene.fixtures, fixtureId) == scene.fixtures.end()) {
    scene.fixtures.emplace_back(fixtureId, FixtureState{});
  }
  return scene;
}

Scene SceneModule::removeFixture(Scene scene, const std::string& fixtureId) {
  std::erase_if(scene.fixtures, [&fixtureId](const auto& entry) { return entry.first == fixtureId; });
  std::erase_if(scene.effectMixes, [&fixtureId](const auto& entry) { return entry.first == fixtureId; });
  return scene;
}

Scene SceneModule::updateFixtureEffectMix(Scene scene, const std::string& fixtureId, EffectMix mix) {
  const auto state = findEntry(scene.fixtures, fixtureId);
  if (state == scene.fixtures.end()) {
    throw EngineFailure(messages::noSuchSceneFixture(scene.id, fixtureId));
  }
  // The fixture's mix id and the mix entry below change together. The mix also takes this scene's
  // and fixture's ids, whatever it carried before.
  state->second.effectMixId = mix.id;
  mix.sceneId = scene.id;
  mix.fixtureId = fixtureId;
  const auto held = findEntry(scene.effectMixes, fixtureId);
  if (held == scene.effectMixes.end()) {
    scene.effectMixes.emplace_back(fixtureId, std::move(mix));
  } else {
    held->second = std::move(mix);
  }
  return scene;
}

void SceneModule::reorder(const std::vector<std::int64_t>& ids) {
  // The stored ids are read and the order written in one transaction, so both rest on the same set
  // of scenes.
  transactions_.atomically([&] {
    std::vector<std::int64_t> stored;
    for (const Scene& scene : store_.all()) {
      stored.push_back(scene.id);
    }
    const std::unordered_set<std::int64_t> known(stored.begin(), stored.end());
    std::unordered_set<std::int64_t> placed;
    std::vector<std::int64_t> order;
    for (std::int64_t id : ids) {
      // Unknown and repeated ids are skipped: with 1, 2, 3 stored, the request 3, 9, 3, 1 gives 3,
      // 1, and the loop below appends the unnamed 2.
      if (known.contains(id) && placed.insert(id).second) {
        order.push_back(id);
      }
    }
    for (std::int64_t id : stored) {
      if (placed.insert(id).second) {
        order.push_back(id);
      }
    }
    store_.setOrder(order);
  });
}

void SceneModule::activateById(std::int64_t id) {
  // Read before anything changes, so an unknown id throws with the active scene untouched.
  Scene scene = read(id);
  {
    std::lock_guard lock(mutex_);
    keepActiveId(active() ? std::optional(active()->id) : std::nullopt, id);
    active() = std::move(scene);
  }
  sceneChanged_(id);
}

std::optional<std::int64_t> SceneModule::activeSceneId() {
  std::lock_guard lock(mutex_);
  return active() ? std::optional<std::int64_t>(active()->id) : std::nullopt;
}

void SceneModule::run(const Scene& scene) {
  {
    std::lock_guard lock(mutex_);
    keepActiveId(active() ? std::optional(active()->id) : std::nullopt, scene.id);
    active() = scene;
  }
  sceneChanged_(scene.id);
}

void SceneModule::load(const Scene& scene) {
  {
    std::lock_guard lock(mutex_);
    // Only the scene already active is replaced: while 4 is active, loading 7 changes nothing and
    // calls no one.
    if (!active() || active()->id != scene.id) {
      return;
    }
    active() = scene;
  }
  sceneChanged_(scene.id);
}

std::optional<Scene> SceneModule::playing() {
  std::lock_guard lock(mutex_);
  return active();
}

std::int64_t SceneModule::updateEmbeddedInstances(const Effect& library) {
  std::int64_t changed = 0;
  transactions_.atomically([&] {
    for (Scene& scene : store_.all()) {
      const std::int64_t inScene = refreshScene(scene, library);
      // Scenes without a refreshed copy are not written again. The total adds up the counts from
      // the mixes, not the number of scenes.
      if (inScene > 0) {
        store_.put(scene);
        changed += inScene;
      }
    }
  });
  std::lock_guard lock(mutex_);
  // The active scene may differ from its stored version, since run() takes any scene, so it is
  // refreshed in place and not read again. Its changes are left out of the count.
  if (active()) {
    refreshScene(*active(), library);
  }
  return changed;
}

std::vector<SceneItem> SceneModule::removeFixtureEverywhere(const std::string& fixtureId) {
  const auto uses = [&fixtureId](const Scene& scene) {
    return findEntry(scene.fixtures, fixtureId) != scene.fixtures.end() ||
           findEntry(scene.effectMixes, fixtureId) != scene.effectMixes.end();
  };
  std::vector<SceneItem> changed;
  transactions_.atomically([&] {
    for (const Scene& scene : store_.all()) {
      if (uses(scene)) {
        // removeFixture() takes its scene by value, so the one being looped over stays as it was.
        store_.put(removeFixture(scene, fixtureId));
        changed.push_back(SceneItem{scene.id, scene.name});
      }
    }
  });
  std::optional<std::int64_t> playingChanged;
  {
    std::lock_guard lock(mutex_);
    if (active() && uses(*active())) {
      active() = removeFixture(*active(), fixtureId);
      // The id is carried out of the locked block so that the callback runs without the lock, and
      // only if the active scene used the fixture.
      playingChanged = active()->id;
    }
  }
  if (playingChanged) {
    sceneChanged_(*playingChanged);
  }
  return changed;
}

}  // namespace lumen
