/*
 * Builds a lookup that searches anew on each call and turns std::logic_error into null; `widget`
 * must outlive it.
 */
#include "pages/editing_pattern/editor_setup.h"

#include <stdexcept>

#include "widgets/navigation/app_navigation.h"

namespace glowmere {

std::function<AppNavigationState*()> navigationAbove(const QWidget* widget) {
  return [widget]() -> AppNavigationState* {
    try {
      return &AppNavigation::of(widget);
    } catch (const std::logic_error&) {
      return nullptr;
    }
  };
}

}  // namespace glowmere
