#include "engine/scene_module.h"

#include <algorithm>
#include <unordered_set>

#include "engine/embedded_effects.h"
#include "engine/engine_failure.h"
#include "engine/scene_messages.h"

namespace lumen {

namespace {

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

SceneModule::SceneModule(SceneStore& store, StoreTransactions& transactions, SceneChanged scene_changed)
    : store_(store), transactions_(transactions), scene_changed_(std::move(scene_changed)) {}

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
    entry.second.sceneId = copy.id;
  }
  return copy;
}

Scene SceneModule::addFixture(Scene scene, const std::string& fixture_id) {
  if (findEntry(scene.fixtures, fixture_id) == scene.fixtures.end()) {
    scene.fixtures.emplace_back(fixture_id, FixtureState{});
  }
  return scene;
}

Scene SceneModule::removeFixture(Scene scene, const std::string& fixture_id) {
  std::erase_if(scene.fixtures, [&fixture_id](const auto& entry) { return entry.first == fixture_id; });
  std::erase_if(scene.effectMixes, [&fixture_id](const auto& entry) { return entry.first == fixture_id; });
  return scene;
}

Scene SceneModule::updateFixtureEffectMix(Scene scene, const std::string& fixture_id, EffectMix mix) {
  const auto state = findEntry(scene.fixtures, fixture_id);
  if (state == scene.fixtures.end()) {
    throw EngineFailure(messages::noSuchSceneFixture(scene.id, fixture_id));
  }
  state->second.effectMixId = mix.id;
  mix.sceneId = scene.id;
  mix.fixtureId = fixture_id;
  const auto held = findEntry(scene.effectMixes, fixture_id);
  if (held == scene.effectMixes.end()) {
    scene.effectMixes.emplace_back(fixture_id, std::move(mix));
  } else {
    held->second = std::move(mix);
  }
  return scene;
}

void SceneModule::reorder(const std::vector<std::int64_t>& ids) {
  transactions_.atomically([&] {
    std::vector<std::int64_t> stored;
    for (const Scene& scene : store_.all()) {
      stored.push_back(scene.id);
    }
    const std::unordered_set<std::int64_t> known(stored.begin(), stored.end());
    std::unordered_set<std::int64_t> placed;
    std::vector<std::int64_t> order;
    for (std::int64_t id : ids) {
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
  Scene scene = read(id);
  {
    std::lock_guard lock(mutex_);
    keepActiveId(active() ? std::optional(active()->id) : std::nullopt, id);
    active() = std::move(scene);
  }
  scene_changed_(id);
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
  scene_changed_(scene.id);
}

void SceneModule::load(const Scene& scene) {
  {
    std::lock_guard lock(mutex_);
    if (!active() || active()->id != scene.id) {
      return;
    }
    active() = scene;
  }
  scene_changed_(scene.id);
}

std::optional<Scene> SceneModule::playing() {
  std::lock_guard lock(mutex_);
  return active();
}

std::int64_t SceneModule::updateEmbeddedInstances(const Effect& library) {
  std::int64_t changed = 0;
  transactions_.atomically([&] {
    for (Scene& scene : store_.all()) {
      const std::int64_t in_scene = refreshScene(scene, library);
      if (in_scene > 0) {
        store_.put(scene);
        changed += in_scene;
      }
    }
  });
  std::lock_guard lock(mutex_);
  if (active()) {
    refreshScene(*active(), library);
  }
  return changed;
}

std::vector<SceneItem> SceneModule::removeFixtureEverywhere(const std::string& fixture_id) {
  const auto uses = [&fixture_id](const Scene& scene) {
    return findEntry(scene.fixtures, fixture_id) != scene.fixtures.end() ||
           findEntry(scene.effectMixes, fixture_id) != scene.effectMixes.end();
  };
  std::vector<SceneItem> changed;
  transactions_.atomically([&] {
    for (const Scene& scene : store_.all()) {
      if (uses(scene)) {
        store_.put(removeFixture(scene, fixture_id));
        changed.push_back(SceneItem{scene.id, scene.name});
      }
    }
  });
  std::optional<std::int64_t> playing_changed;
  {
    std::lock_guard lock(mutex_);
    if (active() && uses(*active())) {
      active() = removeFixture(*active(), fixture_id);
      playing_changed = active()->id;
    }
  }
  if (playing_changed) {
    scene_changed_(*playing_changed);
  }
  return changed;
}

}  // namespace lumen
