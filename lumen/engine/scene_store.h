#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/scene.h"

namespace lumen {

// Where the scene module keeps its scenes, in the user's order.
class SceneStore {
 public:
  virtual ~SceneStore() = default;

  // Stores the scene under its id: a new scene goes to the end of the order, a stored one is
  // replaced in its place.
  virtual void put(const Scene& scene) = 0;
  virtual std::optional<Scene> get(std::int64_t id) = 0;
  // Every stored scene, in order.
  virtual std::vector<Scene> all() = 0;
  // False when no scene has this id.
  virtual bool remove(std::int64_t id) = 0;
  // Gives the stored scenes this order; `ids` names each stored scene exactly once.
  virtual void setOrder(const std::vector<std::int64_t>& ids) = 0;
  // An id no scene has had, stored or handed out, before.
  virtual std::int64_t issueId() = 0;
  // The id of the active scene as last set, kept across restarts; none when no scene is active.
  virtual std::optional<std::int64_t> activeId() = 0;
  virtual void setActiveId(std::optional<std::int64_t> id) = 0;
};

}  // namespace lumen
