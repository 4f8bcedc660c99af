#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/effect.h"
#include "engine/scene.h"
#include "engine/scene_store.h"
#include "engine/store_transactions.h"

// The scene module: stored scenes in the user's order, scene values computed for the editor, and
// what plays: the active scene and the value it plays. Failures are EngineFailure.
namespace lumen {

class SceneModule {
 public:
  // Told the id of the active scene each time the active scene, or what it plays, changes.
  using SceneChanged = std::function<void(std::int64_t)>;

  SceneModule(SceneStore& store, StoreTransactions& transactions, SceneChanged sceneChanged);

  std::vector<SceneItem> list();
  Scene read(std::int64_t id);
  // A new, unstored scene with a fresh id, no fixtures and this scheme.
  Scene create(const std::string& name, const EffectColorScheme& scheme);
  void write(const Scene& scene);
  void remove(const Scene& scene);
  // An unstored copy under a fresh id and this name; its mixes name the copy as their scene.
  Scene duplicate(const Scene& scene, const std::string& name);

  // The scene with the fixture added, on and at full brightness, without an effect mix; a fixture
  // the scene already has is left as it is.
  static Scene addFixture(Scene scene, const std::string& fixtureId);
  static Scene removeFixture(Scene scene, const std::string& fixtureId);
  // The scene with this mix as the fixture's effect mix, the mix naming the scene and the fixture.
  static Scene updateFixtureEffectMix(Scene scene, const std::string& fixtureId, EffectMix mix);

  // Puts the scenes in this order. Ids of no stored scene and repeated ids are passed over;
  // stored scenes the list leaves out follow, in their earlier order, so no scene is lost. The
  // order is read and written in one transaction.
  void reorder(const std::vector<std::int64_t>& ids);

  // The stored scene becomes the active one and plays.
  void activateById(std::int64_t id);
  std::optional<std::int64_t> activeSceneId();
  // Plays this value as the active scene, without storing it.
  void run(const Scene& scene);
  // This value is the current version of its scene: it plays when that scene is the active one.
  void load(const Scene& scene);
  // The value that plays, if any.
  std::optional<Scene> playing();

  // Refreshes the embedded copies of `library` in the stored scenes' mixes and in what plays; the
  // number of copies changed in stored scenes. The scenes are read and rewritten in one
  // transaction (or in the caller's).
  std::int64_t updateEmbeddedInstances(const Effect& library);

  // Takes a deleted fixture out of every stored scene that uses it, in one transaction (or in the
  // caller's), and out of what plays; the items of the stored scenes that changed.
  std::vector<SceneItem> removeFixtureEverywhere(const std::string& fixtureId);

 private:
  SceneStore& store_;
  StoreTransactions& transactions_;
  SceneChanged sceneChanged_;
  // Stores the active scene's id when it changed; called with the mutex held.
  void keepActiveId(std::optional<std::int64_t> before, std::optional<std::int64_t> after);

  // What plays, restored from the store at the first use; called with the mutex held.
  std::optional<Scene>& active();

  std::mutex mutex_;
  std::optional<Scene> playing_;
  bool restored_ = false;
};

}  // namespace lumen
