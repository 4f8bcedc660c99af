#include "kit/navigation/app_navigation_state.h"

#include <QLoggingCategory>

#include <exception>

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcNavigation, "glowmere.widgets.navigation")

}  // namespace

QCoro::Task<bool> AppNavigationState::requestNavigation() const {
  // A copy: the holder may go away, or the page may clear the guard, while the question is open.
  const NavigationGuard guard = navigationGuard;
  if (!guard) co_return true;
  const std::optional<bool> answer = co_await guard();
  co_return answer.value_or(true);
}

void startNavigation(std::function<QCoro::Task<>()> navigate) {
  [](std::function<QCoro::Task<>()> step) -> QCoro::Task<> {
    try {
      co_await step();
    } catch (const std::exception& error) {
      qCWarning(lcNavigation) << "Navigation guard failed:" << error.what();
    }
  }(std::move(navigate));
}

}  // namespace glowmere
