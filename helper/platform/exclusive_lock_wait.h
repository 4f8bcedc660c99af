#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace hoistwarden::platform {

// Takes the exclusive flock of an open descriptor, trying LOCK_EX|LOCK_NB every `pollMilliseconds`
// until `timeoutMilliseconds` have passed on `clock`. A lock whose holder died is free at once: the
// kernel drops it with the holder's last descriptor. 0 once held, ETIMEDOUT when the time ran out,
// or the errno of a failed flock.
[[nodiscard]] int WaitForExclusiveLock(int descriptor, std::int64_t timeoutMilliseconds,
                                       std::int64_t pollMilliseconds, const Clock& clock);

}  // namespace hoistwarden::platform
