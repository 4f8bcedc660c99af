/*
 * Checks that the observer reports null before it observes a rail, and from then on the page on
 * top of that rail, through a push and a pop.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "kit/navigation/app_rail.h"
#include "onboarding/route_observer.h"

namespace glowmere {
namespace {

TEST(RouteObserverTest, FollowsTheRouteOnTopOfTheObservedRail) {
  RouteObserver observer;
  EXPECT_EQ(observer.topRoute().value(), nullptr);
  AppRail rail({.items = {{std::nullopt, [] { return new QLabel; },
                           [](const AppLocalizations&) { return QStringLiteral("Home"); },
                           [] { return new QLabel(QStringLiteral("home")); }}}});
  observer.observe(rail);
  // Kept so that the pop can be checked to bring back this same widget.
  QWidget* first = rail.topPage();
  EXPECT_EQ(observer.topRoute().value(), first);
  auto* covering = new QLabel(QStringLiteral("covering"));
  rail.pushPage(covering);
  EXPECT_EQ(observer.topRoute().value(), covering);
  rail.popPage();
  EXPECT_EQ(observer.topRoute().value(), first);
}

}  // namespace
}  // namespace glowmere
