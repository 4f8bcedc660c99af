#pragma once

#include <chrono>
#include <functional>

namespace glowmere::runner::testing {

// How long a test waits for something another process does. Generous: the machine may be busy; a
// test that passes never waits this long.
inline constexpr std::chrono::seconds kPatience{60};

// Checks `condition` until it holds or `patience` has passed; true when it held. Between checks it
// pauses briefly: the thing waited for happens in another process.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience);

}  // namespace glowmere::runner::testing
