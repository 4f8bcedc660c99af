#include <gtest/gtest.h>

#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/effect.h"
#include "bridge/api/engine_status.h"
#include "bridge/api/fixture_device.h"
#include "bridge/api/scene_api.h"
#include "bridge/simulated_world_fixture.h"

// The stand-in's test aids seen from the bridge: a failure armed for the next call of an
// operation, the engine status, a device's health and effect errors of every kind on demand.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;
using testing::holds;

class Injectors : public testing::SimulatedWorldTest {
 protected:
  void SetUp() override {
    SimulatedWorldTest::SetUp();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }

  // The engine is stopped while the base fixture is still in place, in the reverse order of the
  // setup.
  void TearDown() override {
    EXPECT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    SimulatedWorldTest::TearDown();
  }

  // The operation is named by its module and function joined with two underscores, as in
  // "scene__scene_list". Kind 0 surfaces as an EngineException and kind 1 as an
  // EnginePanicException, both carrying the message unchanged. Nothing is awaited: the failure
  // shows up when the named operation is next called.
  void injectFailure(const char* operation, std::int32_t kind, const QString& message) {
    api().wire().wire__qxroot__api__testing__inject_failure(
        api().platform().cst_encode_String(operation), kind, api().platform().cst_encode_String(message));
  }

  // Listens to the app-event stream; the stream is open once this returns.
  StreamSubscription listenToAppEvents(std::vector<AppEvent>& events) {
    // The listener keeps a reference to the caller's vector, so the vector must outlive the
    // subscription. The callers declare it first, which destroys it last.
    StreamSubscription subscription = api().qxrootApiAppEventsCreateAppEventStream().listen(
        [&events](AppEvent event) { events.push_back(std::move(event)); },
        [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
    // The status itself does not matter here. Waiting for its answer gives the earlier request to
    // open the stream time to be handled, so an event injected afterwards is not missed.
    EXPECT_TRUE(awaitTask(api().qxrootApiEngineStatusGetEngineStatus()).value.has_value());
    return subscription;
  }
};

TEST_F(Injectors, AnArmedFailureFailsTheNextCallOfItsOperationOnly) {
  injectFailure("scene__scene_list", 0, QStringLiteral("disk on fire"));
  const auto failed = awaitTask(api().qxrootApiSceneSceneList());
  ASSERT_TRUE(holds<EngineException>(failed.failure)) << failureMessage(failed.failure).toStdString();
  EXPECT_EQ(failureMessage(failed.failure), QStringLiteral("disk on fire"));
  // The same call now succeeds, so one armed failure is used up by one call.
  EXPECT_TRUE(awaitTask(api().qxrootApiSceneSceneList()).value.has_value());

  // Kind 1 takes the panic path, which must give a different exception type from the first half of
  // the test.
  injectFailure("effect__effect_list", 1, QStringLiteral("engine fell over"));
  const auto panicked = awaitTask(api().qxrootApiEffectEffectList());
  ASSERT_TRUE(holds<EnginePanicException>(panicked.failure))
      << failureMessage(panicked.failure).toStdString();
  EXPECT_EQ(failureMessage(panicked.failure), QStringLiteral("engine fell over"));

  // A synchronous operation fails at once, in the caller's own call.
  injectFailure("effect__effect_get_data_documentation", 0, QStringLiteral("no documentation today"));
  // These two calls run after the failure is armed and still succeed, because it is tied to the
  // operation's name and not to whichever call comes next.
  const Effect effect = api().qxrootApiEffectEffectCreate();
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  try {
    api().qxrootApiEffectEffectGetDataDocumentation(effect, scheme);
    ADD_FAILURE() << "the armed failure did not fail the call";
  } catch (const EngineException& failure) {
    EXPECT_EQ(failure.message(), QStringLiteral("no documentation today"));
  }
  // The same arguments work the second time, so the exception came from the armed failure and not
  // from the effect or the scheme.
  EXPECT_FALSE(api().qxrootApiEffectEffectGetDataDocumentation(effect, scheme).isEmpty());
}

TEST_F(Injectors, TheStatusSetOnDemandIsAnnouncedAndRead) {
  std::vector<AppEvent> events;
  StreamSubscription subscription = listenToAppEvents(events);
  // The first number, 2, selects the error status and the second selects the error: 0 is the
  // missing audio device, 1 the unexpected error. Only the latter carries a text, so the former is
  // sent an empty one.
  api().wire().wire__qxroot__api__testing__set_engine_status(2, 0, api().platform().cst_encode_String({}));
  api().wire().wire__qxroot__api__testing__set_engine_status(
      2, 1, api().platform().cst_encode_String("no license"));
  const EngineStatus no_device = EngineStatus::error(EngineError::audioDeviceNotFound());
  const EngineStatus unexpected = EngineStatus::error(EngineError::unexpected(QStringLiteral("no license")));
  // Events are delivered by the event loop, so the test has to keep it turning until both are in.
  ASSERT_TRUE(testing::spinUntil([&events] { return events.size() >= 2; }));
  subscription.cancel();
  EXPECT_EQ(events, (std::vector<AppEvent>{AppEvent::engineStatusChanged(no_device),
                                           AppEvent::engineStatusChanged(unexpected)}));
  // Reading gives the status set last, in agreement with the last event.
  EXPECT_EQ(*awaitTask(api().qxrootApiEngineStatusGetEngineStatus()).value, unexpected);
}

TEST_F(Injectors, ADevicesHealthSetOnDemandIsAnnouncedAndListed) {
  const FixtureDevice device{QStringLiteral("w-1"),
                             QStringLiteral("Desk"),
                             QStringLiteral("WLED strip"),
                             60,
                             60,
                             1.0,
                             FixtureHealth::ok(),
                             QStringLiteral("wled 10.0.0.7:80")};
  // The device is added before the stream is opened, which keeps this step out of the collected
  // events.
  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDeviceFixtureDeviceAdd(device)).failure);
  std::vector<AppEvent> events;
  StreamSubscription subscription = listenToAppEvents(events);
  // The id must match the added device. Health kind 1 means unreachable, and the single string in
  // the list becomes its reason.
  api().wire().wire__qxroot__api__testing__set_fixture_device_health(
      api().platform().cst_encode_String("w-1"), 1,
      api().platform().cst_encode_list_String({"switched off"}));
  ASSERT_TRUE(testing::spinUntil([&events] { return !events.empty(); }));
  subscription.cancel();
  // The event names the device but not its new health, so the health is checked by listing the
  // devices afterwards.
  EXPECT_EQ(events.front(), AppEvent::fixtureDeviceHealthChanged(QStringLiteral("w-1")));
  const std::vector<FixtureDevice> devices = *awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceAll()).value;
  ASSERT_EQ(devices.size(), 1U);
  EXPECT_EQ(devices[0].health, FixtureHealth::unreachable(QStringLiteral("switched off")));
}

TEST_F(Injectors, EffectErrorsOfEveryKindArePostedOnDemand) {
  std::vector<EffectError> errors;
  StreamSubscription subscription = api().qxrootApiEffectCreateEffectErrorStream().listen(
      [&errors](EffectError error) { errors.push_back(std::move(error)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  const std::vector<EffectError> expected = {
      EffectError_CompileError{QStringLiteral("e"), QStringLiteral("bad token"), {3, 7}},
      EffectError_RuntimeError{QStringLiteral("e"), QStringLiteral("TypeError: x"), {12}},
      EffectError_InternalError{QStringLiteral("e"), QStringLiteral("out of heap")},
      EffectError_RuntimeExceeded{QStringLiteral("e")},
      EffectError_EffectParked{QStringLiteral("e")},
  };
  // The wire call takes a message and lines for every kind. Kinds that carry none are sent empty
  // values: kinds 3 and 4 have neither, and kind 2 has a message but no lines.
  const std::vector<QString> messages = {
      QStringLiteral("bad token"), QStringLiteral("TypeError: x"), QStringLiteral("out of heap"), {}, {}};
  const std::vector<std::vector<std::int64_t>> lines = {{3, 7}, {12}, {}, {}, {}};
  for (std::int32_t kind = 0; kind < 5; ++kind) {
    api().wire().wire__qxroot__api__testing__post_effect_error(
        kind, api().platform().cst_encode_String("e"), api().platform().cst_encode_String(messages[kind]),
        api().platform().cst_encode_list_prim_i_64_strict(lines[kind]));
  }
  ASSERT_TRUE(testing::spinUntil([&errors] { return errors.size() >= 5; }));
  subscription.cancel();
  // Comparing whole vectors checks the order of arrival as well as the contents.
  EXPECT_EQ(errors, expected);
}

}  // namespace
}  // namespace glowmere::engine
