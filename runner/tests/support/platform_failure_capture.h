#pragma once

#include <functional>
#include <optional>

#include "channel/method_channel.h"
#include "channel/platform_failure.h"

namespace glowmere::runner::testing {

// The PlatformError that `action` raises, or nothing when it returns.
inline std::optional<PlatformError> FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PlatformFailure& failure) {
    return failure.error();
  }
  return std::nullopt;
}

}  // namespace glowmere::runner::testing
