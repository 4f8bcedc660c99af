#include "src/lumen/api/effect_mix.h"

#include <array>

#include "src/lumen/api/record_text.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

namespace {

constexpr std::array<const char*, 7> kBlendNames = {"normal", "add",     "screen", "dodge",
                                                    "burn",   "lighten", "darken"};

}  // namespace

QString toString(Blend value) {
  return QStringLiteral("Blend.") + QString::fromLatin1(kBlendNames.at(static_cast<std::size_t>(value)));
}

std::size_t EffectMixItem::hash() const {
  std::size_t seed = hashing::ofText(id);
  seed = hashing::combine(seed, hashing::ofText(name));
  seed = hashing::combine(seed, hashing::of(firstTime.time_since_epoch().count()));
  return hashing::combine(seed, hashing::of(secondTime.time_since_epoch().count()));
}

Blend dco_decode_blend(const WireValue& raw) {
  return decodeEnum<Blend>(raw, kBlendNames.size());
}

UtcMicros dco_decode_utc_micros(const WireValue& raw) {
  return UtcMicros(std::chrono::microseconds(dco_decode_i_64(raw)));
}

EffectMixItem dco_decode_effect_mix_item(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return EffectMixItem{dco_decode_String(fields[0]), dco_decode_String(fields[1]),
                       dco_decode_utc_micros(fields[2]), dco_decode_utc_micros(fields[3])};
}

std::vector<EffectMixItem> dco_decode_list_effect_mix_item(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_mix_item);
}

}  // namespace glowmere::engine
