#pragma once

#include <QString>

#include <chrono>
#include <cstddef>

#include "src/lumen/wire_value.h"

// The engine module `effect_mix`: effect mixes, their layers and the library's list entries.
namespace glowmere::engine {

// How the engine blends a layer with the layers of its mix; the position is the wire value.
enum class Blend { normal, add, screen, dodge, burn, lighten, darken };

QString toString(Blend value);

// A time of the engine, kept to the microsecond so that it crosses back unchanged.
using UtcMicros = std::chrono::sys_time<std::chrono::microseconds>;

// The list entry of a stored mix. Plain value; the application shows `name`, uses `id` and only
// carries the two times.
struct EffectMixItem {
  QString id;
  QString name;
  UtcMicros firstTime;
  UtcMicros secondTime;

  bool operator==(const EffectMixItem&) const = default;
  std::size_t hash() const;
};

Blend dco_decode_blend(const WireValue& raw);
UtcMicros dco_decode_utc_micros(const WireValue& raw);
EffectMixItem dco_decode_effect_mix_item(const WireValue& raw);
std::vector<EffectMixItem> dco_decode_list_effect_mix_item(const WireValue& raw);

}  // namespace glowmere::engine
