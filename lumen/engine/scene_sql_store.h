#pragma once

#include "engine/scene_store.h"
#include "store/store.h"

namespace lumen {

// The scenes in the engine's database: one row per scene with its position in the user's order
// and the scene as JSON; the last id handed out is kept, so no id is given twice.
class SqlSceneStore : public SceneStore {
 public:
  explicit SqlSceneStore(Store& store) : store_(store) {}

  void put(const Scene& scene) override;
  std::optional<Scene> get(std::int64_t id) override;
  std::vector<Scene> all() override;
  bool remove(std::int64_t id) override;
  void setOrder(const std::vector<std::int64_t>& ids) override;
  std::int64_t issueId() override;
  std::optional<std::int64_t> activeId() override;
  void setActiveId(std::optional<std::int64_t> id) override;

 private:
  Store& store_;
};

}  // namespace lumen
