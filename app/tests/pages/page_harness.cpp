/*
 * Wraps a page in the holders it expects and lets a test steer and watch it. mount nests the page
 * in the event relay, navigation, lifecycle and localisation scope, the last of which is the
 * window, and starts recording events. The accessors and setGuard reach into those holders, so
 * mount has to come first.
 */
#include "pages/page_harness.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "bridge/bridge_test_support.h"
#include "kit/data/app_lifecycle.h"

namespace glowmere::testing {

PageHarness::PageHarness(engine::AppEventsApi& engine, const QLocale& locale)
    : engine_(engine), locale_(locale) {}

PageHarness::~PageHarness() {
  // The recording callback writes to a member of this harness, so it is stopped before the widgets
  // go. Without a mount, scope_ is null and the delete does nothing.
  recording_.cancel();
  delete scope_;
}

void PageHarness::mount(QWidget* page) {
  AppEventSource source = [this](std::function<void(engine::AppEvent)> onEvent,
                                 std::function<void(std::exception_ptr)> onError) {
    // std::function needs a callable that can be copied, so the cancel function shares the
    // subscription through a pointer, which also keeps it alive.
    auto subscription =
        std::make_shared<engine::StreamSubscription>(engine_.qxrootApiAppEventsCreateAppEventStream().listen(
            engine::testing::kTestListener, std::move(onEvent), std::move(onError)));
    return std::function<void()>([subscription] { subscription->cancel(); });
  };
  events_ = new AppEvents(page, std::move(source));
  navigation_ = new AppNavigation(events_);
  auto* lifecycle = new AppLifecycle(navigation_, []() -> QCoro::Task<void> { co_return; });
  scope_ = new AppLocalizationsScope(lifecycle, locale_);
  recording_ = events_->state().listen(
      engine::testing::kTestListener, [this](const engine::AppEvent& event) { appEvents_.push_back(event); });
  scope_->resize(900, 600);
  scope_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(scope_));
}

void PageHarness::closeWindow() {
  scope_->close();
}

AppNavigationState& PageHarness::navigation() {
  return navigation_->state();
}

AppEventsState& PageHarness::events() {
  return events_->state();
}

void PageHarness::switchLocale(const QLocale& locale) {
  scope_->switchLocale(locale);
}

void PageHarness::setGuard(GuardAnswer answer, std::function<QCoro::Task<>()> whileAsked) {
  answer_ = answer;
  whileAsked_ = std::move(whileAsked);
  navigation().navigationGuard = [this] { return askGuard(); };
}

void PageHarness::clearGuard() {
  navigation().navigationGuard = nullptr;
}

QCoro::Task<std::optional<bool>> PageHarness::askGuard() {
  ++guardCalls_;
  // Both are copied before the wait. If whileAsked calls setGuard, the running question keeps its
  // old answer, and the function being run is not replaced under its own coroutine.
  const std::function<QCoro::Task<>()> whileAsked = whileAsked_;
  const GuardAnswer answer = answer_;
  if (whileAsked) co_await whileAsked();
  switch (answer) {
    case GuardAnswer::yes:
      co_return true;
    case GuardAnswer::no:
      co_return false;
    case GuardAnswer::none:
      break;
  }
  // An empty optional is the guard's "no answer", distinct from a refusal.
  co_return std::nullopt;
}

int PageHarness::sceneChangedEvents() const {
  int count = 0;
  for (const engine::AppEvent& event : appEvents_) {
    if (event.as<engine::AppEvent_SceneChanged>()) ++count;
  }
  return count;
}

void PageHarness::resetCounts() {
  guardCalls_ = 0;
  appEvents_.clear();
}

}  // namespace glowmere::testing
