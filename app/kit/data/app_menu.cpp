/*
 * Hands the menu lookup to the shared nearest-ancestor search by type.
 */
#include "kit/data/app_menu.h"

#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

InheritedAppMenu* AppMenu::of(const QWidget* widget) {
  return nearestAncestor<InheritedAppMenu>(widget);
}

}  // namespace glowmere
