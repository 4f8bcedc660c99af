#pragma once

#include "channel/channel_value.h"
#include "channel/method_channel.h"
#include "core/json_value.h"

namespace glowmere::runner::testing {

// Channel values and results as JSON, for the programs of the tests to pass them between processes.
// A map's entries come back in key order.
hoistwarden::JsonValue ToJson(const ChannelValue& value);
ChannelValue FromJson(const hoistwarden::JsonValue& value);

// {"value": ...}, {"error": {"code", "message", "details"}} or {"notImplemented": true}.
hoistwarden::JsonValue ResultToJson(const MethodResult& result);
MethodResult ResultFromJson(const hoistwarden::JsonValue& value);

}  // namespace glowmere::runner::testing
