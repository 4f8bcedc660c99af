#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace glowmere {

// The one unsaved-changes guard of the window. A page with unsaved work sets the guard to its
// save-or-discard question and clears it when it saves, discards or goes away; every control
// that leaves the current content asks requestNavigation first.
class AppNavigationState {
 public:
  // Yields true to let the navigation go on, false to stay; none counts as true.
  using NavigationGuard = std::function<QCoro::Task<std::optional<bool>>()>;

  NavigationGuard navigationGuard;

  // Whether the caller may leave the current content now. Without a guard, true at once; a
  // guard that fails makes this fail with its error.
  QCoro::Task<bool> requestNavigation() const;
};

// Runs a navigation a click asked for. The click has nobody to hand a failing guard's error to:
// it is logged, and the control stays where it is.
void startNavigation(std::function<QCoro::Task<>()> navigate);

}  // namespace glowmere
