/*
 * Seeds the notifier with the rail's present top page, then updates it on each change until the
 * rail goes.
 */
#include "onboarding/route_observer.h"

#include "kit/navigation/app_rail.h"

namespace glowmere {

RouteObserver routeObserver;

void RouteObserver::observe(AppRail& rail) {
  topRoute_.setValue(rail.topPage());
  QObject::connect(&rail, &AppRail::topPageChanged, &rail,
                   [this](QWidget* page) { topRoute_.setValue(QPointer<QWidget>(page)); });
}

}  // namespace glowmere
