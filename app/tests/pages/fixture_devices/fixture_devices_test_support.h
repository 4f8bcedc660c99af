#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/fixture_device_api.h"
#include "bridge/api/fixture_discovery_api.h"
#include "bridge/stand_in_fixture.h"
#include "pages/fixture_devices/fixture_devices_engine.h"

namespace glowmere::testing {

// How long a test waits for the screen to reach a state: long enough for a machine busy with other
// work, so only a state that never comes reaches it.
inline constexpr int kWaitMs = engine::testing::kSpinLimitMs;

// The value of an awaited engine call; a failure, or a call that never completes, fails the test.
template <typename T>
std::optional<T> settled(QCoro::Task<T> task) {
  engine::testing::Awaited<T> result = engine::testing::awaitTask(std::move(task));
  if (result.failure) ADD_FAILURE() << engine::testing::failureMessage(result.failure).toStdString();
  return std::move(result.value);
}

inline bool settled(QCoro::Task<void> task) {
  return settled(engine::testing::completion(std::move(task))).has_value();
}

// Timers on a clock the test moves: a timer fires when the clock passes its deadline.
class ManualClock {
 public:
  std::unique_ptr<DebounceTimer> timer();
  // Moves the clock forward to `ms` after its start, firing every timer due by then in order.
  void advanceTo(std::chrono::milliseconds ms);
  std::chrono::milliseconds now() const { return now_; }
  // How many timers are counting down.
  std::size_t running() const;

 private:
  class Timer;
  std::chrono::milliseconds now_{0};
  std::vector<Timer*> timers_;
};

// The engine modules the pages take, forwarded to the stand-in, with what a test needs to steer:
// a hold on reading the stored devices, a look at every pairing as it starts, and answers of its
// own for pairings.
class DeviceEngineSpy : public engine::FixtureDeviceApi, public engine::FixtureDiscoveryApi {
 public:
  // The engine is looked up at each call: the bridge is initialised after the spy is made.
  explicit DeviceEngineSpy(std::function<engine::LumenLibApi&()> engine) : engine_(std::move(engine)) {}

  // Awaited before each read of the stored devices.
  std::function<QCoro::Task<>()> beforeAll;
  // Awaited as each pairing starts, before it reaches the engine.
  std::function<QCoro::Task<>()> beforePair;
  // Called as each pairing starts.
  std::function<void(const engine::FixtureResult&)> onPair;
  // An answer in place of the engine's, when it gives one.
  std::function<std::optional<engine::PairingResult>(const engine::FixtureResult&)> pairAnswer;

  QCoro::Task<std::vector<engine::FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceAll() override;
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceAdd(const engine::FixtureDevice& device) override;
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceDelete(const engine::FixtureDevice& device) override;
  engine::FixtureAddress qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(
      const engine::FixtureDevice& device) override;
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(const engine::FixtureDevice& device,
                                                                        double maxBrightness) override;
  QCoro::Task<std::optional<engine::FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(
      const engine::FixtureDevice& device) override;
  engine::LumenStream<engine::FixtureResult> qxrootApiFixtureDiscoveryStartDiscovery() override;
  QCoro::Task<void> qxrootApiFixtureDiscoveryStopDiscovery() override;
  QCoro::Task<engine::PairingResult> qxrootApiFixtureDiscoveryFixtureResultPair(
      const engine::FixtureResult& result) override;

 private:
  std::function<engine::LumenLibApi&()> engine_;
};

// The world of these tests: wled devices that pair (a, b, c), one that always answers busy, one
// that answers busy once, a Nanoleaf that is never in pairing mode, and one device reported under
// two names in turn.
inline constexpr const char* kDevicesWorld = R"({
  "devices": [
    {"id": "a", "type": "wled", "name": "Alpha", "model": "WLED strip", "ipAddress": "10.0.0.1", "lightCount": 60},
    {"id": "busy", "type": "wled", "name": "Busy", "pairing": ["failed: busy"]},
    {"id": "flaky", "type": "wled", "name": "Flaky", "pairing": ["failed: busy", "paired"]},
    {"id": "b", "type": "wled", "name": "Bravo", "ipAddress": "10.0.0.2"},
    {"id": "c", "type": "wled", "name": "Charlie", "ipAddress": "10.0.0.3"},
    {"id": "twin", "type": "wled", "name": "Twin"},
    {"id": "nano", "type": "nanoleaf", "name": "Hall", "pairing": ["notInPairingMode"]},
    {"id": "twin", "type": "wled", "name": "Twin renamed"}
  ],
  "timings": {"discoveryMs": 10}
})";

// The ids the discovery of kDevicesWorld lists, in the order first seen.
inline const QStringList kDiscoveredIds = {"a", "busy", "flaky", "b", "c", "twin", "nano"};

// A running stand-in in kDevicesWorld with an empty store, a window holding the app-event relay
// over the stand-in's stream, and the record of the operations called.
class FixtureDevicesTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override;
  // The simulated network the stand-in starts with.
  virtual const char* simulatedWorld() const { return kDevicesWorld; }
  void TearDown() override;

  // The engine as the pages take it: the spy, and timers on the test's clock.
  FixtureDevicesEngine pageEngine() {
    return {spy_, spy_, [this] { return clock_.timer(); }};
  }
  // Puts a page in the window, in the given language, and shows it.
  void host(QWidget* page, const QLocale& locale = QLocale(QLocale::English));
  QWidget* window() const { return window_; }

  // The operations called since the record was last cleared, in call order.
  const QStringList& operations();
  void clearOperations();
  // Waits until `operation` has been called `times` times since the record was cleared.
  bool waitForCalls(const QString& operation, int times = 1);

  // A device stored directly in the engine.
  engine::FixtureDevice store(const QString& id, const QString& name, double maxBrightness = 1.0);
  std::vector<engine::FixtureDevice> stored();
  // Deletes every stored device.
  void clearStore();
  void setHealth(const QString& id, int kind, const QStringList& texts);
  void emitHealthChanged(const QString& id);
  void emitSceneChanged(std::int64_t id);
  void injectFailure(const char* operation, int kind, const QString& message);
  void failDiscovery(const QString& message);

  ManualClock clock_;
  DeviceEngineSpy spy_{[this]() -> engine::LumenLibApi& { return api(); }};

 private:
  QPointer<QWidget> window_;
  QWidget* slot_ = nullptr;
  QStringList operations_;
};

// Closes and deletes every dialog still open.
void closeDialogs();

}  // namespace glowmere::testing
