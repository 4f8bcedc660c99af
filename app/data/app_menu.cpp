/*
 * Finds the menu for a widget by searching its ancestors.
 */
#include "data/app_menu.h"

#include "widgets/kit/nearest_ancestor.h"

namespace glowmere {

InheritedAppMenu* AppMenu::of(const QWidget* widget) {
  return nearestAncestor<InheritedAppMenu>(widget);
}

}  // namespace glowmere
