#include "pages/editing_pattern/navigation_lookup.h"

#include <stdexcept>

#include "kit/navigation/app_navigation.h"

namespace glowmere {

std::function<AppNavigationState*()> navigationLookupOf(const QWidget* widget) {
  return [watched = QPointer<const QWidget>(widget)]() -> AppNavigationState* {
    if (!watched) return nullptr;
    try {
      return &AppNavigation::of(watched);
    } catch (const std::logic_error&) {
      // Not mounted below a holder (yet, or any more): there is no guard to set or clear.
      return nullptr;
    }
  };
}

}  // namespace glowmere
