/*
 * Checks how AppEvents passes one engine event stream on to many listeners. FakeSource takes the
 * engine's place by storing the two callbacks it is given, so a test can emit events or errors at
 * will. Posted events are queued, and listeners see them once processEvents() runs the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <limits>
#include <stdexcept>
#include <vector>

#include "data/app_events.h"
#include "data/app_menu.h"

namespace glowmere {
namespace {

using engine::AppEvent;

// Stands in for the engine's stream: the test emits what the engine would.
struct FakeSource {
  // Both callbacks are empty until the relay opens the source, so a relay must exist before a test
  // calls them.
  std::function<void(AppEvent)> post;
  std::function<void(std::exception_ptr)> fail;
  int opened = 0;
  bool stopped = false;

  // The returned functions keep a pointer to this object, so it has to outlive the relay that uses
  // them; tests declare it first for that reason.
  AppEventSource source() {
    return [this](std::function<void(AppEvent)> onEvent, std::function<void(std::exception_ptr)> onError) {
      ++opened;
      post = std::move(onEvent);
      fail = std::move(onError);
      return std::function<void()>([this] { stopped = true; });
    };
  }
};

TEST(AppEvents, EveryListenerGetsEveryEventInOrderUntilItCancels) {
  FakeSource engine;
  auto* page = new QLabel;
  auto relay = std::make_unique<AppEvents>(page, engine.source());
  EXPECT_EQ(engine.opened, 1);
  AppEventsState& state = AppEvents::of(page);

  std::vector<AppEvent> first, second;
  auto firstSubscription = state.listen([&](const AppEvent& e) { first.push_back(e); });
  // The returned subscription is dropped, yet this listener still receives everything: letting go
  // of one doesn't cancel it.
  state.listen([&](const AppEvent& e) { second.push_back(e); });

  const std::vector<AppEvent> sent{AppEvent::sceneChanged(3),
                                   AppEvent::engineStatusChanged(engine::EngineStatus::running()),
                                   AppEvent::fixtureDeviceHealthChanged(QStringLiteral("strip-1"))};
  for (const AppEvent& event : sent) engine.post(event);
  EXPECT_TRUE(first.empty()) << "delivered in a later step, not inside the forwarding";
  QCoreApplication::processEvents();
  EXPECT_EQ(first, sent);
  EXPECT_EQ(second, sent);

  firstSubscription.cancel();
  // An error must not end the relay, so the event posted after it still has to reach the remaining
  // listener.
  engine.fail(std::make_exception_ptr(std::runtime_error("stream broke")));
  engine.post(AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::min()));
  QCoreApplication::processEvents();
  EXPECT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.back(), AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::min()));

  // Destroying the relay runs the stop function that the source handed back.
  relay.reset();
  EXPECT_TRUE(engine.stopped);
}

TEST(AppEvents, ALateListenerSeesOnlyLaterEvents) {
  FakeSource engine;
  AppEvents relay(new QLabel, engine.source());
  engine.post(AppEvent::sceneChanged(1));
  std::vector<AppEvent> seen;
  // Event 1 is posted but not yet delivered at this point. It still doesn't reach the new
  // listener, so what counts is who was listening when it was posted.
  relay.state().listen([&](const AppEvent& e) { seen.push_back(e); });
  engine.post(AppEvent::sceneChanged(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<AppEvent>{AppEvent::sceneChanged(2)});
}

TEST(AppMenu, IsNoneUnderEveryWidget) {
  FakeSource engine;
  auto* page = new QLabel;
  AppEvents relay(page, engine.source());
  EXPECT_EQ(AppMenu::of(page), nullptr);
  EXPECT_EQ(AppMenu::of(&relay), nullptr);
  EXPECT_EQ(AppMenu::of(nullptr), nullptr);
}

}  // namespace
}  // namespace glowmere
