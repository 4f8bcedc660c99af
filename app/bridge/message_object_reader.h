#pragma once

#include "bridge/wire_value.h"
#include "lumen_wire.h"

namespace glowmere::engine {

// Copies a message object tree into a WireValue. External typed data is copied and then given
// back to its owner through its release function. An unknown kind fails with a BridgeFailure
// ("Can't read invalid data type N"); nothing of the object is kept.
WireValue readMessageObject(const lumen_cobject* object);

}  // namespace glowmere::engine
