#pragma once

#include <functional>

#include "core/native_install_wire_records.h"

namespace hoistwarden::recovery {

// One attempt at a pending recovery: its result, and whether the same resolution may succeed later
// because something still runs or holds the target.
struct WindowsPersistentRecoveryAttempt {
  core::NativeInstallRecoveryResultV1 result;
  bool retryLater = false;
};

// The final result of the attempts and whether the application is to be relaunched.
struct PendingRecoveryOutcome {
  core::NativeInstallRecoveryResultV1 result;
  bool relaunch = false;
};

// Runs `attempt` until it gives a final result or `retry` declines another try. A final result
// verified as the new target ("completed") or the old one ("rolledBack") asks `mayRelaunch`; no other
// result does. A retry-later attempt must be "recoveryRequired" ("active recovery owner returned a
// terminal result"). It never sleeps: `retry` sets the pace. A missing callable raises "pending
// recovery coordination dependency is unavailable".
PendingRecoveryOutcome CoordinatePendingRecovery(
    const std::function<WindowsPersistentRecoveryAttempt()>& attempt, const std::function<bool()>& retry,
    const std::function<bool()>& mayRelaunch);

}  // namespace hoistwarden::recovery
