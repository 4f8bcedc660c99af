/*
 * Checks the relay that opens one engine event stream and hands its events to many listeners in
 * the widget tree. A fake source keeps the callbacks the relay gives it, so a test posts events or
 * errors by hand. Delivery happens in a later step of the event loop, which is why processEvents()
 * stands between posting and checking. A listener stays registered for as long as its subscription
 * object lives or until it is cancelled. The last test covers the menu lookup.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <limits>
#include <stdexcept>
#include <vector>

#include "bridge/listener_failure.h"
#include "kit/data/app_events_relay.h"
#include "kit/data/app_menu.h"
#include "logging/recorded_log.h"

namespace glowmere {
namespace {

using engine::AppEvent;

// Stands in for the engine's stream: the test emits what the engine would.
struct FakeSource {
  // Both callbacks are empty until a relay opens the source, so a test has to build the relay
  // before it posts.
  std::function<void(AppEvent)> post;
  std::function<void(std::exception_ptr)> fail;
  int opened = 0;
  bool stopped = false;

  // The functions returned here point back to this object, which must outlive the relay: dropping
  // the relay still calls the stop function. The tests therefore declare the source first.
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
  auto firstSubscription =
      state.listen("glowmere.test.first", [&](const AppEvent& e) { first.push_back(e); });
  auto secondSubscription =
      state.listen("glowmere.test.second", [&](const AppEvent& e) { second.push_back(e); });

  const std::vector<AppEvent> sent{AppEvent::sceneChanged(3),
                                   AppEvent::engineStatusChanged(engine::EngineStatus::running()),
                                   AppEvent::fixtureDeviceHealthChanged(QStringLiteral("strip-1"))};
  for (const AppEvent& event : sent) engine.post(event);
  EXPECT_TRUE(first.empty()) << "delivered in a later step, not inside the forwarding";
  QCoreApplication::processEvents();
  EXPECT_EQ(first, sent);
  EXPECT_EQ(second, sent);

  firstSubscription.cancel();
  // An error on the stream does not end the relay, since the event posted after it still reaches
  // the second listener.
  engine.fail(std::make_exception_ptr(std::runtime_error("stream broke")));
  // The lowest 64-bit number would come back changed if the scene number were narrowed on its way;
  // cut to 32 bits it would be 0.
  engine.post(AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::min()));
  QCoreApplication::processEvents();
  // The cancelled listener stays at the three events sent before, while the other goes on to four.
  EXPECT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.back(), AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::min()));

  relay.reset();
  EXPECT_TRUE(engine.stopped);
}

TEST(AppEvents, ALateListenerSeesOnlyLaterEvents) {
  FakeSource engine;
  AppEvents relay(new QLabel, engine.source());
  // No event loop step runs between this post and listen(), so what counts is whether the listener
  // was there when the event was posted, not when it is delivered.
  engine.post(AppEvent::sceneChanged(1));
  std::vector<AppEvent> seen;
  auto subscription =
      relay.state().listen("glowmere.test.late", [&](const AppEvent& e) { seen.push_back(e); });
  engine.post(AppEvent::sceneChanged(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<AppEvent>{AppEvent::sceneChanged(2)});
}

TEST(AppEvents, AThrowingListenerIsLoggedUnderItsNameAndTheOthersStillGetEveryEvent) {
  // The recorded log is shared by the tests in the process, so older records would spoil the count
  // below.
  logging::testing::recordedLog().clear();
  FakeSource engine;
  AppEvents relay(new QLabel, engine.source());
  std::vector<AppEvent> before, after;
  int thrown = 0;
  auto first = relay.state().listen("glowmere.test.before", [&](const AppEvent& e) { before.push_back(e); });
  auto failing = relay.state().listen("glowmere.test.failing", [&](const AppEvent&) {
    ++thrown;
    throw std::runtime_error("page state gone");
  });
  auto last = relay.state().listen("glowmere.test.after", [&](const AppEvent& e) { after.push_back(e); });

  // Two events show that a throw neither cancels the failing listener nor stops the round: it is
  // called twice and logged twice.
  const std::vector<AppEvent> sent{AppEvent::sceneChanged(1), AppEvent::sceneChanged(2)};
  for (const AppEvent& event : sent) engine.post(event);
  QCoreApplication::processEvents();
  EXPECT_EQ(before, sent);
  EXPECT_EQ(after, sent);
  EXPECT_EQ(thrown, 2);
  const std::vector<logging::LogRecord> logged = logging::testing::recordsOf("glowmere.test.failing");
  ASSERT_EQ(logged.size(), 2U);
  EXPECT_EQ(logged[0].level, logging::log_levels::kSevere);
  EXPECT_EQ(logged[0].message, engine::messages::listenerFailed());
  ASSERT_TRUE(logged[0].error);
  EXPECT_EQ(logged[0].error->text, "page state gone");
}

// A screen that listens for as long as it lives.
class ListeningPage : public QWidget {
 public:
  ListeningPage(AppEventsState& relay, int& deliveries)
      : subscription_(relay.listen("glowmere.test.page", [this](const AppEvent&) { ++*deliveries_; })),
        deliveries_(&deliveries) {}

 private:
  // Ends the listening when the page is destroyed. The callback holds the page's address, so it
  // must not stay registered longer. It is registered before deliveries_ is set, which works
  // because delivery waits for a later event loop step.
  AppEventsState::Subscription subscription_;
  int* deliveries_;
};

TEST(AppEvents, APageThatWentAwayIsNeverCalledBack) {
  FakeSource engine;
  AppEvents relay(new QLabel, engine.source());
  int deliveries = 0;
  auto* page = new ListeningPage(relay.state(), deliveries);
  engine.post(AppEvent::sceneChanged(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(deliveries, 1);

  // Gone with an event already on its way, and before the next one is emitted.
  engine.post(AppEvent::sceneChanged(2));
  delete page;
  engine.post(AppEvent::sceneChanged(3));
  QCoreApplication::processEvents();
  // Event 2 was posted while the page still listened, but a subscription that has ended also drops
  // what is on its way.
  EXPECT_EQ(deliveries, 1);

  // A moved subscription still belongs to one owner, which ends it.
  std::vector<AppEvent> seen;
  auto moved = relay.state().listen("glowmere.test.moved", [&](const AppEvent& e) { seen.push_back(e); });
  {
    // The registration moves to the inner variable and ends at the closing brace, so event 4
    // arrives and event 5 does not.
    AppEventsState::Subscription owner = std::move(moved);
    engine.post(AppEvent::sceneChanged(4));
    QCoreApplication::processEvents();
  }
  engine.post(AppEvent::sceneChanged(5));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<AppEvent>{AppEvent::sceneChanged(4)});
}

TEST(AppMenu, IsNoneUnderEveryWidget) {
  FakeSource engine;
  auto* page = new QLabel;
  AppEvents relay(page, engine.source());
  // The lookup gives null for a widget inside the relay, for the relay itself and for a null
  // widget, so callers have to handle a missing menu.
  EXPECT_EQ(AppMenu::of(page), nullptr);
  EXPECT_EQ(AppMenu::of(&relay), nullptr);
  EXPECT_EQ(AppMenu::of(nullptr), nullptr);
}

}  // namespace
}  // namespace glowmere
