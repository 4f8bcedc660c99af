#pragma once

#include <string>
#include <string_view>

namespace glowmere::runner {

// The SHA-256 of `bytes` as 64 lower-case hex digits; a failing digest raises a PlatformFailure
// "pluginFailure".
std::string RunnerSha256Hex(std::string_view bytes);

}  // namespace glowmere::runner
