#pragma once

#include <cstdint>

namespace hoistwarden::recovery {

// The longest wait for a transaction's lock or its resolver claim mutex.
inline constexpr std::int64_t kPersistentLockWaitMilliseconds = 30000;
// How often a lock that another process holds is tried again.
inline constexpr std::int64_t kPersistentLockPollMilliseconds = 10;

}  // namespace hoistwarden::recovery
