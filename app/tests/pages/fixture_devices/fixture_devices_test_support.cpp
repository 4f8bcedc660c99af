/*
 * Gives the device page tests a simulated engine, a window and a clock they control. Pages call
 * the engine through the spy, which can hold or answer a call, while the fixture's own helpers go
 * to the engine directly and so pass by those hooks. Page timers register with the manual clock
 * and fire inside advanceTo(). SetUp() must provide the simulated world before the engine starts,
 * and TearDown() removes dialogs and window before it shuts down.
 */
#include "pages/fixture_devices/fixture_devices_test_support.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include "bridge/call_handler.h"
#include "bridge/dco_decode.h"
#include "kit/data/app_events_relay.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/page_container.h"

namespace glowmere::testing {

// The clock holds plain pointers to its timers, entered on construction and erased on destruction,
// so the clock must outlive them.
class ManualClock::Timer : public DebounceTimer {
 public:
  explicit Timer(ManualClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
  ~Timer() override { std::erase(clock_.timers_, this); }
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
    // Starting again replaces the old deadline, which is what makes the timer a debounce. Even a
    // zero delay fires only at the next advanceTo().
    deadline_ = clock_.now_ + delay;
    onTimeout_ = std::move(onTimeout);
  }
  void stop() override { deadline_.reset(); }

  std::optional<std::chrono::milliseconds> deadline_;
  std::function<void()> onTimeout_;

 private:
  ManualClock& clock_;
};

std::unique_ptr<DebounceTimer> ManualClock::timer() {
  return std::make_unique<Timer>(*this);
}

void ManualClock::advanceTo(std::chrono::milliseconds ms) {
  // The search starts afresh after each callback, because a callback may start, stop or destroy
  // timers. With a timer that restarts itself for 300 ms, going from 0 to 1000 fires at 300, 600
  // and 900. `ms` must not lie before now_, as the clock would be set back.
  for (;;) {
    Timer* next = nullptr;
    for (Timer* timer : timers_) {
      if (timer->deadline_ && *timer->deadline_ <= ms && (!next || *timer->deadline_ < *next->deadline_)) {
        next = timer;
      }
    }
    if (!next) break;
    // The clock shows the deadline during the callback, so a restart counts from there. The
    // deadline is cleared first, else the reset would wipe out that restart.
    now_ = *next->deadline_;
    next->deadline_.reset();
    next->onTimeout_();
  }
  now_ = ms;
}

std::size_t ManualClock::running() const {
  return static_cast<std::size_t>(std::count_if(
      timers_.begin(), timers_.end(), [](const Timer* timer) { return timer->deadline_.has_value(); }));
}

QCoro::Task<std::vector<engine::FixtureDevice>> DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceAll() {
  // A lambda coroutine reads its captures from the stored function, so beforeAll must not be
  // replaced while a read is held.
  if (beforeAll) co_await beforeAll();
  co_return co_await engine_().qxrootApiFixtureDeviceFixtureDeviceAll();
}

QCoro::Task<void> DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceAdd(
    const engine::FixtureDevice& device) {
  return engine_().qxrootApiFixtureDeviceFixtureDeviceAdd(device);
}

QCoro::Task<void> DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceDelete(
    const engine::FixtureDevice& device) {
  return engine_().qxrootApiFixtureDeviceFixtureDeviceDelete(device);
}

engine::FixtureAddress DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(
    const engine::FixtureDevice& device) {
  return engine_().qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(device);
}

QCoro::Task<void> DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(
    const engine::FixtureDevice& device, double maxBrightness) {
  return engine_().qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(device, maxBrightness);
}

QCoro::Task<std::optional<engine::FixtureDevice>>
DeviceEngineSpy::qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(const engine::FixtureDevice& device) {
  return engine_().qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(device);
}

engine::LumenStream<engine::FixtureResult> DeviceEngineSpy::qxrootApiFixtureDiscoveryStartDiscovery() {
  return engine_().qxrootApiFixtureDiscoveryStartDiscovery();
}

QCoro::Task<void> DeviceEngineSpy::qxrootApiFixtureDiscoveryStopDiscovery() {
  return engine_().qxrootApiFixtureDiscoveryStopDiscovery();
}

// onPair runs within the call itself, as QCoro tasks start at once, so it also sees pairings that
// are then held. After the hold, an empty pairAnswer result passes the pairing on to the engine.
// `result` is read after suspension, so the caller must keep it alive until the task ends.
QCoro::Task<engine::PairingResult> DeviceEngineSpy::qxrootApiFixtureDiscoveryFixtureResultPair(
    const engine::FixtureResult& result) {
  if (onPair) onPair(result);
  if (beforePair) co_await beforePair();
  if (pairAnswer) {
    if (std::optional<engine::PairingResult> answer = pairAnswer(result)) co_return *answer;
  }
  co_return co_await engine_().qxrootApiFixtureDiscoveryFixtureResultPair(result);
}

void FixtureDevicesTest::SetUp() {
  QFile world(data_.filePath(QStringLiteral("world.json")));
  ASSERT_TRUE(world.open(QIODevice::WriteOnly));
  world.write(simulatedWorld());
  world.close();
  qputenv("LUMEN_SIMULATION", world.fileName().toLocal8Bit());
  StandInTest::SetUp();
  ASSERT_TRUE(settled(api().qxrootApiInitializeInitializeEngine()));
  operations();
  clearOperations();
  // Health is the simulated world's live state, kept for the whole process.
  for (const QString& id : kDiscoveredIds) setHealth(id, 0, {});

  auto* slot = new QWidget;
  slot_ = slot;
  new QVBoxLayout(slot_);
  slot_->layout()->setContentsMargins(0, 0, 0, 0);
  engine::LumenLibApi& engine = api();
  AppEventSource source = [&engine](std::function<void(engine::AppEvent)> onEvent,
                                    std::function<void(std::exception_ptr)> onError) {
    // std::function needs a callable that can be copied; through the shared pointer the copies
    // cancel one and the same subscription.
    auto subscription =
        std::make_shared<engine::StreamSubscription>(engine.qxrootApiAppEventsCreateAppEventStream().listen(
            engine::testing::kTestListener, std::move(onEvent), std::move(onError)));
    return std::function<void()>([subscription] { subscription->cancel(); });
  };
  // As the application does at start-up.
  AppMaterial::install(*qApp);
  window_ = new AppEvents(new PageContainer(slot_, {}), source);
  window_->resize(1000, 600);
}

void FixtureDevicesTest::TearDown() {
  // The engine must still run while the window goes: a tab destroyed with a brightness change
  // waiting sends it then.
  closeDialogs();
  delete window_;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(settled(api().qxrootApiInitializeShutdownEngine()));
  qunsetenv("LUMEN_SIMULATION");
  StandInTest::TearDown();
}

void FixtureDevicesTest::host(QWidget* page, const QLocale& locale) {
  window_->setLocale(locale);
  // The layout gives the page to the window, which deletes it in TearDown() unless the test has
  // done so.
  slot_->layout()->addWidget(page);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
}

const QStringList& FixtureDevicesTest::operations() {
  // Taking the calls empties the engine's own record, so they are gathered in operations_. The
  // returned reference shows later additions and clearing too.
  operations_ += api().handler().executeSync(engine::SyncCall<QStringList>{
      [this] { return api().wire().wire__qxroot__api__testing__take_operation_calls(); },
      {engine::dco_decode_list_String, {}}});
  return operations_;
}

void FixtureDevicesTest::clearOperations() {
  // Calls still in the engine's record are fetched first, or they would turn up after the
  // clearing.
  operations();
  operations_.clear();
}

bool FixtureDevicesTest::waitForCalls(const QString& operation, int times) {
  return QTest::qWaitFor([&] { return operations().count(operation) >= times; }, kWaitMs);
}

engine::FixtureDevice FixtureDevicesTest::store(const QString& id, const QString& name,
                                                double maxBrightness) {
  const engine::FixtureDevice device{
      id, name,          QStringLiteral("WLED strip"), 60,
      40, maxBrightness, engine::FixtureHealth::ok(),  QStringLiteral("wled 10.0.0.7:80")};
  EXPECT_TRUE(settled(api().qxrootApiFixtureDeviceFixtureDeviceAdd(device)));
  return device;
}

// A failed read marks the test as failed and gives an empty list.
std::vector<engine::FixtureDevice> FixtureDevicesTest::stored() {
  return settled(api().qxrootApiFixtureDeviceFixtureDeviceAll())
      .value_or(std::vector<engine::FixtureDevice>{});
}

void FixtureDevicesTest::clearStore() {
  for (const engine::FixtureDevice& device : stored()) {
    EXPECT_TRUE(settled(api().qxrootApiFixtureDeviceFixtureDeviceDelete(device)));
  }
}

// The tests use kind 0 to reset, 2 for a warning and 3 for an error.
void FixtureDevicesTest::setHealth(const QString& id, int kind, const QStringList& texts) {
  api().wire().wire__qxroot__api__testing__set_fixture_device_health(
      api().platform().cst_encode_String(id), kind, api().platform().cst_encode_list_String(texts));
}

void FixtureDevicesTest::emitHealthChanged(const QString& id) {
  api().wire().wire__qxroot__api__testing__emit_fixture_device_health_changed(
      api().platform().cst_encode_String(id));
}

void FixtureDevicesTest::emitSceneChanged(std::int64_t id) {
  api().wire().wire__qxroot__api__testing__emit_scene_changed(id);
}

void FixtureDevicesTest::injectFailure(const char* operation, int kind, const QString& message) {
  api().wire().wire__qxroot__api__testing__inject_failure(api().platform().cst_encode_String(operation), kind,
                                                          api().platform().cst_encode_String(message));
}

void FixtureDevicesTest::failDiscovery(const QString& message) {
  api().wire().wire__qxroot__api__testing__fail_discovery(api().platform().cst_encode_String(message));
}

void closeDialogs() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<AppDialog*>(widget)) {
      dialog->done(0);
    }
  }
  // Runs the deletions that closing has put off, without waiting for an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace glowmere::testing
