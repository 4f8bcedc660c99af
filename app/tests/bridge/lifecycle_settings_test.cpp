#include <gtest/gtest.h>

#include <QFileInfo>

#include <limits>
#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/app_releases.h"
#include "bridge/api/engine_status.h"
#include "bridge/api/initialize.h"
#include "bridge/api/onboarding.h"
#include "bridge/api/ui.h"
#include "bridge/stand_in_fixture.h"

// Starting and stopping the stand-in, its app events and the settings it keeps.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

class LifecycleSettingsTest : public testing::StandInTest {
 protected:
  // An assertion in a helper ends only the helper, so a failed start is reported here and the test
  // body still goes on.
  void start() {
    const auto started = awaitVoid(api().qxrootApiInitializeInitializeEngine());
    ASSERT_FALSE(started.failure) << failureMessage(started.failure).toStdString();
  }
  void stop() { ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure); }

  EngineStatus status() { return *awaitTask(api().qxrootApiEngineStatusGetEngineStatus()).value; }
};

TEST_F(LifecycleSettingsTest, AppEventsArriveInTheOrderTheEngineEmittedThem) {
  std::vector<AppEvent> events;
  // Subscribing comes before the start, otherwise the first running event would have nobody to
  // receive it.
  StreamSubscription subscription = api().qxrootApiAppEventsCreateAppEventStream().listen(
      testing::kTestListener, [&events](AppEvent event) { events.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });

  start();
  EXPECT_EQ(status(), EngineStatus::running());
  // The largest 64-bit value shows that the scene id crosses the wire without losing bits, which a
  // detour through a double would not manage.
  api().wire().wire__qxroot__api__testing__emit_scene_changed(std::numeric_limits<std::int64_t>::max());
  api().wire().wire__qxroot__api__testing__emit_fixture_device_health_changed(
      api().platform().cst_encode_String("Shelf"));
  stop();
  EXPECT_EQ(status(), EngineStatus::stopped());
  // The second start adds a status event of its own, so the list ends with running, stopped,
  // running around the two emitted events.
  start();

  const std::vector<AppEvent> expected{
      AppEvent::engineStatusChanged(EngineStatus::running()),
      AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::max()),
      AppEvent::fixtureDeviceHealthChanged("Shelf"),
      AppEvent::engineStatusChanged(EngineStatus::stopped()),
      AppEvent::engineStatusChanged(EngineStatus::running()),
  };
  ASSERT_TRUE(testing::spinUntil([&] { return events.size() >= expected.size(); }));
  EXPECT_EQ(events, expected);
  subscription.cancel();
}

TEST_F(LifecycleSettingsTest, SettingsHaveDefaultsAndSurviveARestartOfTheEngine) {
  start();
  // Nothing has been written yet, so these three reads give the defaults.
  EXPECT_EQ(*awaitTask(api().qxrootApiUiUiConfigRead()).value, UIConfig(1280, 720));
  EXPECT_EQ(*awaitTask(api().qxrootApiOnboardingReadOnboardingState()).value, OnboardingState{});
  EXPECT_EQ(awaitTask(api().qxrootApiAppReleasesIsNewRelease()).value, true);

  // 1280.3 has no exact 32-bit form. The nearest one is 1280.300048828125, and that is what must
  // come back after the restart.
  ASSERT_FALSE(awaitVoid(api().qxrootApiUiUiConfigWrite(UIConfig(1280.3, 800))).failure);
  ASSERT_FALSE(awaitVoid(api().qxrootApiOnboardingWriteOnboardingState({false, "audio"})).failure);
  ASSERT_FALSE(awaitVoid(api().qxrootApiAppReleasesAcknowledgeRelease()).failure);
  // The stop and start force the reads below to take their values from the file and not from the
  // run that wrote them.
  stop();
  EXPECT_TRUE(QFileInfo::exists(data_.filePath("lumen.sqlite3")));
  start();

  const UIConfig config = *awaitTask(api().qxrootApiUiUiConfigRead()).value;
  EXPECT_EQ(config, UIConfig(static_cast<float>(1280.3), 800)) << "the nearest 32-bit real";
  // Shows that the width really passed through 32 bits, as an untouched double would still equal
  // 1280.3.
  EXPECT_NE(config.windowWidth(), 1280.3);
  EXPECT_EQ(*awaitTask(api().qxrootApiOnboardingReadOnboardingState()).value,
            (OnboardingState{false, "audio"}));
  EXPECT_EQ(awaitTask(api().qxrootApiAppReleasesIsNewRelease()).value, false);

  // A write replaces the state as a whole: the missing text must clear the "audio" stored before
  // and not leave it standing.
  ASSERT_FALSE(awaitVoid(api().qxrootApiOnboardingWriteOnboardingState({true, std::nullopt})).failure);
  EXPECT_EQ(*awaitTask(api().qxrootApiOnboardingReadOnboardingState()).value,
            (OnboardingState{true, std::nullopt}));
}

TEST_F(LifecycleSettingsTest, TheReleaseNotesNameTheRunningRelease) {
  // Both calls are answered although this test never starts the engine.
  const auto version = awaitTask(api().qxrootApiAppReleasesGetLatestReleaseVersion());
  const auto notes = awaitTask(api().qxrootApiAppReleasesGetNewReleaseNotes());
  ASSERT_TRUE(version.value && notes.value);
  EXPECT_FALSE(version.value->isEmpty());
  EXPECT_TRUE(notes.value->contains(*version.value));
}

TEST_F(LifecycleSettingsTest, AStoreThatCannotBeOpenedFailsTheStartAndTheWrites) {
  // An ordinary file takes the place where a folder is needed, so no data folder can be made below
  // it.
  QFile blocker(data_.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The path has to be set before the start, which is when the store is opened.
  qputenv("LUMEN_DATA_DIR", blocker.fileName().toLocal8Bit() + "/data");

  const auto started = awaitVoid(api().qxrootApiInitializeInitializeEngine());
  EXPECT_TRUE(testing::holds<EngineException>(started.failure));
  // The status call still answers after the failed start and reports the failure as an error
  // status.
  const EngineStatus failed = status();
  ASSERT_NE(failed.as<EngineStatus_Error>(), nullptr) << failed.toString().toStdString();
  const auto written = awaitVoid(api().qxrootApiUiUiConfigWrite(UIConfig(800, 600)));
  EXPECT_TRUE(testing::holds<EngineException>(written.failure));
  // The read fails for the same reason as the write, but it arrives as another exception type, so
  // a caller catching EngineException alone would not see it.
  const auto read = awaitTask(api().qxrootApiUiUiConfigRead());
  EXPECT_TRUE(testing::holds<EnginePanicException>(read.failure)) << "the read declares no engine error";
}

}  // namespace
}  // namespace glowmere::engine
