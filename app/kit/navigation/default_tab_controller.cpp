/*
 * Wraps a child widget and owns a tab controller that starts at index 0 and is deleted with the
 * wrapper as its QObject child. Controls further down find it by walking up their parents through
 * maybeOf.
 */
#include "kit/navigation/default_tab_controller.h"

#include <QVBoxLayout>

#include "kit/navigation/tab_controller.h"
#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

// The controller is created before the child is added, so a lookup caused by the child's change of
// parent already finds it.
DefaultTabController::DefaultTabController(int length, QWidget* child, QWidget* parent)
    : QWidget(parent), controller_(new TabController(length, 0, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

TabController* DefaultTabController::maybeOf(const QWidget* widget) {
  const auto* provider = nearestAncestor<DefaultTabController>(widget);
  return provider ? provider->controller() : nullptr;
}

}  // namespace glowmere
