/*
 * Asks a page's guard whether leaving is allowed, and runs navigation steps that nobody awaits.
 * Widgets reach the shared state through their nearest AppNavigation ancestor.
 */
#include "widgets/app_navigation.h"

#include <QLoggingCategory>
#include <QVBoxLayout>
#include <exception>

#include "widgets/nearest_ancestor.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcNavigation, "glowmere.widgets.navigation")

}  // namespace

QCoro::Task<bool> AppNavigationState::requestNavigation() const {
  // A copy: the holder may go away, or the page may clear the guard, while the question is open.
  const NavigationGuard guard = navigationGuard;
  if (!guard) co_return true;
  // Only an explicit false refuses: a guard that answers with no value counts as a yes, as does
  // having no guard.
  const std::optional<bool> answer = co_await guard();
  co_return answer.value_or(true);
}

void startNavigation(std::function<QCoro::Task<>()> navigate) {
  // The step is a coroutine parameter, so its captures live in the frame across suspensions. The
  // task is dropped, so an exception must be caught inside.
  [](std::function<QCoro::Task<>()> step) -> QCoro::Task<> {
    try {
      co_await step();
    } catch (const std::exception& error) {
      qCWarning(lcNavigation) << "Navigation guard failed:" << error.what();
    }
  }(std::move(navigate));
}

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
