#pragma once

#include <QPointer>
#include <QWidget>

#include "kit/data/value_notifier.h"

namespace glowmere {

class AppRail;

// Follows the route on top of the home rail's page stack once the rail is registered with it, so
// a page can learn when it is covered and uncovered. Nothing listens to it yet.
class RouteObserver {
 public:
  // Follows `rail` from now on, as long as it lives.
  void observe(AppRail& rail);
  const ValueNotifier<QPointer<QWidget>>& topRoute() const { return topRoute_; }
  ValueNotifier<QPointer<QWidget>>& topRoute() { return topRoute_; }

 private:
  ValueNotifier<QPointer<QWidget>> topRoute_;
};

// The application's one route observer.
extern RouteObserver routeObserver;

}  // namespace glowmere
