/*
 * Wraps a child widget without margins and holds the navigation state above it, so any widget
 * below reaches the same guard by searching its ancestors.
 */
#include "kit/navigation/app_navigation.h"
#include "kit/navigation/app_navigation_state.h"

#include <QVBoxLayout>

#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

AppNavigation::AppNavigation(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

AppNavigationState& AppNavigation::of(const QWidget* widget) {
  return requireAncestor<AppNavigation>(widget, "AppNavigation").state();
}

}  // namespace glowmere
