/*
 * Gives scenes their value semantics, text form and wire form. Equality and hashing ignore the
 * order of a scene's two maps and treat NaN brightness as equal to NaN, so a change to one must be
 * matched in the other. Decoding passes a wire record through the field decoders to the Scene
 * constructor; encoding runs the other way, with fillScene writing into a box and getting its
 * texts and lists through the platform.
 */
#include "bridge/api/scene.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

using ::qHash;

namespace {

// Equal as maps: the same keys, each with an equal value, whatever the order.
template <typename Value>
bool sameEntries(const OrderedMap<Value>& left, const OrderedMap<Value>& right) {
  if (left.size() != right.size()) {
    return false;
  }
  // With sizes equal, a match for each left entry is enough because keys are taken to be unique:
  // {a: 1, b: 2} equals {b: 2, a: 1}, while {a: 1} against {b: 1} finds no match. The search is
  // linear per entry, so the cost grows with the product of the sizes.
  return std::all_of(left.begin(), left.end(), [&right](const std::pair<QString, Value>& entry) {
    const auto match =
        std::find_if(right.begin(), right.end(),
                     [&entry](const std::pair<QString, Value>& other) { return other.first == entry.first; });
    return match != right.end() && match->second == entry.second;
  });
}

// A hash that ignores the order of the entries, as the equality does.
template <typename Value>
std::size_t entriesHash(const OrderedMap<Value>& map, std::size_t seed) {
  std::size_t sum = 0;
  for (const auto& [key, value] : map) {
    // An entry is hashed from seed 0, not from the running result, so its share is the same at any
    // position, and unsigned addition gives the same sum in any order even when it wraps.
    sum += qHashMulti(0, key, value);
  }
  return qHashMulti(seed, map.size(), sum);
}

template <typename Value, typename Text>
QString mapText(const OrderedMap<Value>& map, Text text) {
  QStringList entries;
  // Entries print in stored order, so two scenes that compare equal can still have different
  // texts.
  for (const auto& [key, value] : map) {
    entries << key + QStringLiteral(": ") + text(value);
  }
  return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

void fillScene(LumenLibApiImplPlatform& platform, const Scene& scene, wire_cst_scene& wire) {
  wire.id = scene.id();
  wire.name = platform.cst_encode_String(scene.name());
  wire.fixtures = platform.encodeMap(
      &LumenLibWire::cst_new_list_record_string_fixture_state, scene.fixtures(),
      [&platform](const QString& fixtureId, const FixtureState& state,
                  wire_cst_record_string_fixture_state& slot) {
        slot.field0 = platform.cst_encode_String(fixtureId);
        slot.field1.effect_mix_id = platform.cst_encode_opt_String(state.effectMixId);
        slot.field1.brightness = LumenLibApiImplPlatform::cst_encode_f_32(state.brightness);
        slot.field1.is_on = state.isOn;
      });
  wire.effect_mixes = platform.encodeMap(
      &LumenLibWire::cst_new_list_record_string_effect_mix, scene.effectMixes(),
      [&platform](const QString& fixtureId, const EffectMix& mix, wire_cst_record_string_effect_mix& slot) {
        slot.field0 = platform.cst_encode_String(fixtureId);
        cst_api_fill_to_wire_effect_mix(platform, mix, slot.field1);
      });
  // The color scheme lies within the scene's wire struct, so it is filled in place rather than
  // boxed.
  cst_api_fill_to_wire_effect_color_scheme(platform, scene.colorScheme(), wire.color_scheme);
}

}  // namespace

QString SceneItem::toString() const {
  return QStringLiteral("SceneItem(id: ") + QString::number(id) + QStringLiteral(", name: ") + name +
         QLatin1Char(')');
}

bool FixtureState::operator==(const FixtureState& other) const {
  // Plain == is false for two NaNs, which would make such a state unequal to its own copy; the
  // hash relies on this rule.
  const bool sameBrightness =
      brightness == other.brightness || (std::isnan(brightness) && std::isnan(other.brightness));
  return effectMixId == other.effectMixId && sameBrightness && isOn == other.isOn;
}

QString FixtureState::toString() const {
  return QStringLiteral("FixtureState(effectMixId: ") + effectMixId.value_or(QStringLiteral("null")) +
         QStringLiteral(", brightness: ") + realText(brightness) + QStringLiteral(", isOn: ") +
         boolText(isOn) + QLatin1Char(')');
}

Scene Scene::copyWith(const Changes& changes) const {
  // An unset change keeps the current value: with only the name set to "B", a scene with id 1 and
  // name "A" becomes id 1, name "B", with the same maps and color scheme.
  return Scene(changes.id.value_or(id_), changes.name.value_or(name_), changes.fixtures.value_or(fixtures_),
               changes.effectMixes.value_or(effectMixes_), changes.colorScheme.value_or(colorScheme_));
}

QString Scene::toString() const {
  return QStringLiteral("Scene(id: ") + QString::number(id_) + QStringLiteral(", name: ") + name_ +
         QStringLiteral(", fixtures: ") +
         mapText(fixtures_, [](const FixtureState& state) { return state.toString(); }) +
         QStringLiteral(", effectMixes: ") +
         mapText(effectMixes_, [](const EffectMix& mix) { return mix.toString(); }) +
         QStringLiteral(", colorScheme: ") + colorScheme_.toString() + QLatin1Char(')');
}

bool Scene::operator==(const Scene& other) const {
  // Id and name come first, so that && skips the pairwise map searches when they already differ.
  return id_ == other.id_ && name_ == other.name_ && sameEntries(fixtures_, other.fixtures_) &&
         sameEntries(effectMixes_, other.effectMixes_) && colorScheme_ == other.colorScheme_;
}

std::size_t qHash(const SceneItem& item, std::size_t seed) {
  return qHashMulti(seed, QLatin1String("SceneItem"), item.id, item.name);
}

std::size_t qHash(const FixtureState& state, std::size_t seed) {
  // Every NaN is equal here, so every NaN hashes alike.
  const bool nan = std::isnan(state.brightness);
  // The nan flag keeps a NaN, hashed with 0.0 in its place, apart from a real 0.0; has_value does
  // the same for an absent mix id and an empty one.
  return qHashMulti(seed, QLatin1String("FixtureState"), state.effectMixId.has_value(),
                    state.effectMixId.value_or(QString()), nan, nan ? 0.0 : state.brightness, state.isOn);
}

std::size_t qHash(const Scene& scene, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("Scene"), scene.id(), scene.name());
  // The previous result is the seed of the next step, so the parts combine in a fixed order even
  // though the entries within a map do not.
  seed = entriesHash(scene.fixtures(), seed);
  seed = entriesHash(scene.effectMixes(), seed);
  return qHash(scene.colorScheme(), seed);
}

SceneItem dco_decode_scene_item(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return SceneItem{dco_decode_i_64(fields[0]), dco_decode_String(fields[1])};
}

std::vector<SceneItem> dco_decode_list_scene_item(const WireValue& raw) {
  return decodeList(raw, dco_decode_scene_item);
}

FixtureState dco_decode_fixture_state(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return FixtureState{dco_decode_opt_String(fields[0]), dco_decode_f_32(fields[1]),
                      dco_decode_bool(fields[2])};
}

Scene dco_decode_scene(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 5);
  // The constructor takes the five fields in wire order: id, name, fixtures, effect mixes, color
  // scheme.
  return Scene(dco_decode_i_64(fields[0]), dco_decode_String(fields[1]),
               decodeMap(fields[2], dco_decode_String, dco_decode_fixture_state),
               decodeMap(fields[3], dco_decode_String, dco_decode_effect_mix),
               dco_decode_effect_color_scheme(fields[4]));
}

wire_cst_scene* cst_encode_box_autoadd_scene(LumenLibApiImplPlatform& platform, const Scene& scene) {
  return platform.encodeBox(
      &LumenLibWire::cst_new_box_autoadd_scene, scene,
      [&platform](const Scene& value, wire_cst_scene& box) { fillScene(platform, value, box); });
}

GLOWMERE_SCENE_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
