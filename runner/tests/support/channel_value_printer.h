#pragma once

#include <ostream>

#include "channel/channel_value.h"

namespace glowmere::runner {

// Lets test failures show channel values as JSON text.
void PrintTo(const ChannelValue& value, std::ostream* out);

}  // namespace glowmere::runner
