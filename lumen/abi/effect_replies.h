#pragma once

#include <cstdint>
#include <utility>

#include "engine/effect.h"
#include "engine/effect_color.h"
#include "engine/message.h"

// The reply forms of the effects and colour modules' records: records as lists of their fields in
// order, unions as the tag and the variant's fields, enums as their position, reals widened.
namespace lumen {

Message rgbColorReply(const RgbColor& color);
Message effectColorReply(const EffectColor& color);
Message colorSchemeReply(const EffectColorScheme& scheme);
Message effectReply(const Effect& effect);
Message effectItemReply(const EffectItem& item);
Message countPairReply(std::int64_t first, std::int64_t second);

}  // namespace lumen
