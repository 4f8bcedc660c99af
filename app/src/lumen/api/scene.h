#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/lumen/wire_value.h"

// The engine module `scene`: scenes, their list entries and the per-fixture state.
namespace glowmere::engine {

// The list entry of a scene.
struct SceneItem {
  std::int64_t id = 0;
  QString name;

  bool operator==(const SceneItem&) const = default;
  std::size_t hash() const;
  QString toString() const;
};

// One fixture's state inside a scene. The application never builds or changes one: it carries
// the engine's values back unchanged.
struct FixtureState {
  std::optional<QString> effectMixId;
  // Crosses as a 32-bit float.
  double brightness = 0.0;
  bool isOn = false;

  // brightness compares as a number, except that a NaN equals itself.
  bool operator==(const FixtureState& other) const;
  std::size_t hash() const;
  QString toString() const;
};

SceneItem dco_decode_scene_item(const WireValue& raw);
std::vector<SceneItem> dco_decode_list_scene_item(const WireValue& raw);
FixtureState dco_decode_fixture_state(const WireValue& raw);

}  // namespace glowmere::engine
