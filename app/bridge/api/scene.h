#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// The engine module `scene`: scenes, their list entries and the per-fixture state.
namespace glowmere::engine {

// The list entry of a scene.
struct SceneItem {
  std::int64_t id = 0;
  QString name;

  bool operator==(const SceneItem&) const = default;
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
  QString toString() const;
};

// A map that keeps its entries in the order they were received and sends them back in it; its
// equality ignores that order.
template <typename Value>
using OrderedMap = std::vector<std::pair<QString, Value>>;

// What the user plays: fixtures with their states and effect mixes, coloured by one scheme. A
// fixture may have no effect mix yet.
class Scene {
 public:
  struct Changes {
    std::optional<std::int64_t> id{};
    std::optional<QString> name{};
    std::optional<OrderedMap<FixtureState>> fixtures{};
    std::optional<OrderedMap<EffectMix>> effectMixes{};
    std::optional<EffectColorScheme> colorScheme{};
  };

  Scene(std::int64_t id, QString name, OrderedMap<FixtureState> fixtures, OrderedMap<EffectMix> effectMixes,
        EffectColorScheme colorScheme)
      : id_(id),
        name_(std::move(name)),
        fixtures_(std::move(fixtures)),
        effectMixes_(std::move(effectMixes)),
        colorScheme_(std::move(colorScheme)) {}

  static QCoro::Task<std::vector<SceneItem>> list();
  static QCoro::Task<Scene> read(std::int64_t id);
  static QCoro::Task<Scene> create(const QString& name, const EffectColorScheme& colorScheme);
  static QCoro::Task<void> activateById(std::int64_t id);
  static QCoro::Task<std::optional<std::int64_t>> activeSceneId();
  // The ids of all scenes in their new order.
  static QCoro::Task<void> reorder(const std::vector<std::int64_t>& ids);

  QCoro::Task<void> write() const;
  // Removes the stored scene with this value's id.
  QCoro::Task<void> delete_() const;
  QCoro::Task<Scene> duplicate(const QString& name) const;
  QCoro::Task<Scene> addFixture(const QString& fixtureId) const;
  QCoro::Task<Scene> removeFixture(const QString& fixtureId) const;
  QCoro::Task<Scene> updateFixtureEffectMix(const QString& fixtureId, const EffectMix& effectMix) const;
  // Hands this value to the engine as the current version of the scene with its id.
  QCoro::Task<void> load() const;
  // Plays this value live without storing it.
  QCoro::Task<void> run() const;

  std::int64_t id() const { return id_; }
  const QString& name() const { return name_; }
  const OrderedMap<FixtureState>& fixtures() const { return fixtures_; }
  const OrderedMap<EffectMix>& effectMixes() const { return effectMixes_; }
  const EffectColorScheme& colorScheme() const { return colorScheme_; }

  Scene copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const Scene& other) const;

 private:
  std::int64_t id_;
  QString name_;
  OrderedMap<FixtureState> fixtures_;
  OrderedMap<EffectMix> effectMixes_;
  EffectColorScheme colorScheme_;
};

std::size_t qHash(const SceneItem& item, std::size_t seed = 0);
std::size_t qHash(const FixtureState& state, std::size_t seed = 0);
std::size_t qHash(const Scene& scene, std::size_t seed = 0);

SceneItem dco_decode_scene_item(const WireValue& raw);
std::vector<SceneItem> dco_decode_list_scene_item(const WireValue& raw);
FixtureState dco_decode_fixture_state(const WireValue& raw);
Scene dco_decode_scene(const WireValue& raw);

wire_cst_scene* cst_encode_box_autoadd_scene(LumenLibApiImplPlatform& platform, const Scene& scene);

}  // namespace glowmere::engine
