/*
 * Looks up a map entry by scanning in insertion order, so the first of equal keys wins.
 */
#include "channel/channel_value.h"

namespace glowmere::runner {

const ChannelValue* ChannelValue::find(std::string_view key) const noexcept {
  const Map* map = asMap();
  if (map == nullptr) return nullptr;
  for (const auto& [name, value] : *map) {
    if (name == key) return &value;
  }
  return nullptr;
}

}  // namespace glowmere::runner
