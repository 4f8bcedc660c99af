/*
 * Implements the engine's store interfaces on plain containers, so that modules can be tested
 * without a database. Mixes live in a map sorted by id, scenes in a vector whose order is the
 * scene order, and the transaction class calls the work directly. Reads return copies, so a change
 * to a returned value reaches a store through put. There is no locking, so one thread has to do
 * the work.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/effect_mix_store.h"
#include "engine/scene_store.h"
#include "engine/store_transactions.h"

namespace lumen::testing {

// Transactions of stores kept in memory by one thread: the work just runs.
class MemoryTransactions : public StoreTransactions {
 public:
  // Nothing is rolled back: if work throws, the exception passes through and the writes made so
  // far stay.
  void atomically(const std::function<void()>& work) override { work(); }
};

// Mixes kept in memory, in id order.
class MemoryEffectMixStore : public EffectMixStore {
 public:
  void put(const EffectMix& mix, std::int64_t now) override {
    // try_emplace leaves an existing row alone, so added tells a first put from an update. Putting
    // an id at 5 and again at 8 keeps createdMicros at 5 and sets the last time to 8.
    auto [entry, added] = rows_.try_emplace(mix.id, Row{mix, EffectMixItem{}});
    entry->second.mix = mix;
    entry->second.item = {mix.id, mix.name, added ? now : entry->second.item.createdMicros, now};
  }
  std::optional<EffectMix> get(const std::string& id) override {
    const auto found = rows_.find(id);
    return found == rows_.end() ? std::nullopt : std::optional<EffectMix>(found->second.mix);
  }
  std::vector<EffectMixItem> items() override {
    std::vector<EffectMixItem> items;
    for (const auto& [id, row] : rows_) {
      items.push_back(row.item);
    }
    return items;
  }
  std::vector<EffectMix> all() override {
    std::vector<EffectMix> mixes;
    for (const auto& [id, row] : rows_) {
      mixes.push_back(row.mix);
    }
    return mixes;
  }
  bool remove(const std::string& id) override { return rows_.erase(id) > 0; }

 private:
  struct Row {
    EffectMix mix;
    EffectMixItem item;
  };
  std::map<std::string, Row> rows_;
};

// Scenes kept in memory in their order.
class MemorySceneStore : public SceneStore {
 public:
  // A known id is overwritten where it stands, so saving a scene does not move it; a new one goes
  // to the end.
  void put(const Scene& scene) override {
    const auto found = find(scene.id);
    if (found == scenes_.end()) {
      scenes_.push_back(scene);
    } else {
      *found = scene;
    }
  }
  std::optional<Scene> get(std::int64_t id) override {
    const auto found = find(id);
    return found == scenes_.end() ? std::nullopt : std::optional<Scene>(*found);
  }
  std::vector<Scene> all() override { return scenes_; }
  // Leaves active_id_ as it is, even if it names the removed scene.
  bool remove(std::int64_t id) override {
    return std::erase_if(scenes_, [id](const Scene& s) { return s.id == id; }) > 0;
  }
  // Expects a full permutation of the stored ids: a scene whose id is left out is dropped, and
  // find's result is dereferenced, so an id must belong to a stored scene.
  void setOrder(const std::vector<std::int64_t>& ids) override {
    std::vector<Scene> ordered;
    for (std::int64_t id : ids) {
      ordered.push_back(*find(id));
    }
    scenes_ = std::move(ordered);
  }
  std::int64_t issueId() override { return ++last_id_; }
  std::optional<std::int64_t> activeId() override { return active_id_; }
  void setActiveId(std::optional<std::int64_t> id) override { active_id_ = id; }

 private:
  std::vector<Scene>::iterator find(std::int64_t id) {
    return std::find_if(scenes_.begin(), scenes_.end(), [id](const Scene& s) { return s.id == id; });
  }
  std::vector<Scene> scenes_;
  std::int64_t last_id_ = 0;
  std::optional<std::int64_t> active_id_;
};

}  // namespace lumen::testing
