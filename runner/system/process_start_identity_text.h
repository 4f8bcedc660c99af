#pragma once

#include <cstdint>
#include <string>

namespace glowmere::runner {

// The text form of a process start identity in install requests: "linux:" and the identity as 16
// lower-case hex digits, leading zeros kept. Both ends of the pipe write it through this one function.
std::string FormatProcessStartIdentity(std::uint64_t identity);

}  // namespace glowmere::runner
