/*
 * Supplies equality, hashes, text and wire decoding for scene list entries and fixture states.
 * Decoding checks the field count and fills the structs by position; the hashes fold the fields
 * one after another into a running seed.
 */
#include "src/lumen/api/scene.h"

#include <cmath>

#include "src/lumen/api/record_text.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

// Starting from the type name keeps this hash apart from that of another record type with the same
// field values.
std::size_t SceneItem::hash() const {
  std::size_t seed = hashing::of(std::string_view("SceneItem"));
  seed = hashing::combine(seed, hashing::of(id));
  return hashing::combine(seed, hashing::ofText(name));
}

QString SceneItem::toString() const {
  return text::record(QStringLiteral("SceneItem"), {text::field(QStringLiteral("id"), text::integer(id)),
                                                    text::field(QStringLiteral("name"), name)});
}

// The NaN test is needed because NaN == NaN is false; without it, a state holding NaN would not
// equal its own copy.
bool FixtureState::operator==(const FixtureState& other) const {
  const bool same_brightness =
      brightness == other.brightness || (std::isnan(brightness) && std::isnan(other.brightness));
  return effectMixId == other.effectMixId && same_brightness && isOn == other.isOn;
}

std::size_t FixtureState::hash() const {
  std::size_t seed = hashing::of(std::string_view("FixtureState"));
  // A missing id contributes 0, but the seed is still stirred by combine.
  seed = hashing::combine(seed, effectMixId ? hashing::ofText(*effectMixId) : 0);
  // Every NaN hashes alike, as every NaN is equal here.
  seed = hashing::combine(seed, std::isnan(brightness) ? 0x7ff8U : hashing::of(brightness));
  return hashing::combine(seed, hashing::of(isOn));
}

// A state without a mix, at full brightness and switched on, reads "FixtureState(effectMixId:
// null, brightness: 1.0, isOn: true)".
QString FixtureState::toString() const {
  return text::record(QStringLiteral("FixtureState"),
                      {text::field(QStringLiteral("effectMixId"),
                                   text::optional(effectMixId, [](const QString& id) { return id; })),
                       text::field(QStringLiteral("brightness"), text::real(brightness)),
                       text::field(QStringLiteral("isOn"), text::boolean(isOn))});
}

SceneItem dco_decode_scene_item(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return SceneItem{dco_decode_i_64(fields[0]), dco_decode_String(fields[1])};
}

std::vector<SceneItem> dco_decode_list_scene_item(const WireValue& raw) {
  return decodeList(raw, dco_decode_scene_item);
}

// The 32-bit brightness widens to double, so an engine value of 0.1 shows up as about 0.100000001.
FixtureState dco_decode_fixture_state(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return FixtureState{dco_decode_opt_String(fields[0]), dco_decode_f_32(fields[1]),
                      dco_decode_bool(fields[2])};
}

}  // namespace glowmere::engine
