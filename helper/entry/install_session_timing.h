#pragma once

#include <cstdint>

namespace hoistwarden::entry {

// How long a Ready stays valid, and how long each pipe session waits for the caller's first frame.
inline constexpr std::int64_t kReadyLifetimeMilliseconds = 300000;
inline constexpr std::int64_t kProtectedFirstFrameTimeoutMilliseconds = 30000;
inline constexpr std::int64_t kPortableFirstFrameTimeoutMilliseconds = 90000;

}  // namespace hoistwarden::entry
