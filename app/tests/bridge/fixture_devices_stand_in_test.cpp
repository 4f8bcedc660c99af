/*
 * Follows two long paths through the bridge API, waiting for each asynchronous answer before going
 * on. The first finds devices by id, pairs them, stores one and takes it through a health change,
 * a brightness change, a refresh and its deletion. The second builds a strip from three devices,
 * tries mapping operations on it, stores it, and deletes it while a scene uses it. Later steps
 * rely on what earlier ones stored, so their order matters.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <string>

#include "bridge/api/app_events.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/fixture_device.h"
#include "bridge/api/fixture_discovery.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/strip_fixture.h"
#include "bridge/simulated_world_fixture.h"

// Discovery, pairing, stored devices and the strip mapping, against the stand-in's simulated world.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

class FixtureDevicesTest : public testing::SimulatedWorldTest {
 protected:
  // Starts a new discovery on each call and looks through its first three results. A missing id is
  // recorded as a non-fatal failure and an empty result is returned, so the calling test carries
  // on.
  FixtureResult found(const QString& id) {
    QSet<QString> seen;
    for (const FixtureResult& result : firstItems(api().qxrootApiFixtureDiscoveryStartDiscovery(), 3)) {
      if (result.id == id) {
        return result;
      }
      seen.insert(result.id);
    }
    ADD_FAILURE() << "not found: " << id.toStdString();
    return {};
  }

  // A refused pairing is an ordinary value with its error set, not a failed task, so the value is
  // expected in both cases and is read without a check.
  PairingResult pair(const FixtureResult& result) {
    return *awaitTask(api().qxrootApiFixtureDiscoveryFixtureResultPair(result)).value;
  }
};

TEST_F(FixtureDevicesTest, PairingAnswersAsTheWorldSaysAndAPairedDeviceCanBeStored) {
  std::vector<AppEvent> events;
  // Listening starts before a device is stored, so the health event that follows cannot be missed.
  // The callback writes to events by reference, which is why events is declared first and outlives
  // the subscription.
  StreamSubscription app_events = api().qxrootApiAppEventsCreateAppEventStream().listen(
      testing::kTestListener, [&events](AppEvent event) { events.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  const FixtureResult hall = found(QStringLiteral("n-1"));
  EXPECT_EQ(hall.type, FixtureType::nanoleaf);
  EXPECT_EQ(hall.address.ipAddress, QStringLiteral("10.0.0.5"));
  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDiscoveryStopDiscovery()).failure);
  // Stopping again when discovery has already been stopped must succeed as well.
  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDiscoveryStopDiscovery()).failure);

  const PairingResult not_ready = pair(hall);
  EXPECT_EQ(not_ready.error, PairingError::notInPairingMode());
  EXPECT_FALSE(not_ready.device.has_value());
  // The same device is refused at first and accepted on the next try, so a refusal must leave it
  // possible to pair again.
  const PairingResult retried = pair(hall);
  ASSERT_TRUE(retried.device.has_value());
  EXPECT_FALSE(retried.error.has_value());

  // Discovery was stopped above; found() starts it afresh.
  const PairingResult refused = pair(found(QStringLiteral("w-1")));
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->toString(), QStringLiteral("PairingError.pairingFailed(field0: wrong token)"));

  const PairingResult shelf = pair(found(QStringLiteral("w-2")));
  ASSERT_TRUE(shelf.device.has_value());
  const FixtureDevice device = *shelf.device;
  EXPECT_EQ(device.id, QStringLiteral("w-2"));
  EXPECT_EQ(device.lightCount, 30);
  // The address is looked up from the paired device alone, and the port is the largest that 16
  // bits can hold.
  const FixtureAddress address = api().qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(device);
  EXPECT_EQ(address.ipAddress, QStringLiteral("10.0.0.9"));
  EXPECT_EQ(address.port, 65535);

  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDeviceFixtureDeviceAdd(device)).failure);
  // The world's health change reaches the stored device and is announced with its id.
  ASSERT_TRUE(testing::spinUntil([&events] { return !events.empty(); }));
  EXPECT_EQ(events.front(), AppEvent::fixtureDeviceHealthChanged(QStringLiteral("w-2")));
  EXPECT_EQ(awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceAll()).value->front().health,
            FixtureHealth::warning({QStringLiteral("hot"), QStringLiteral("dim")}));
  app_events.cancel();

  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(device, 0.1)).failure);
  const std::vector<FixtureDevice> stored = *awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceAll()).value;
  ASSERT_EQ(stored.size(), 1U);
  // The brightness comes back as the float nearest to 0.1 widened to double, about 0.100000001,
  // which is not equal to the double 0.1.
  EXPECT_EQ(stored[0].maxBrightness, static_cast<double>(0.1F));
  // The local device is a copy from the time of pairing; it has neither the new health nor the new
  // brightness.
  EXPECT_NE(stored[0], device);
  // The outdated copy is enough to find the stored record, and the answer is the stored state, not
  // the copy passed in.
  EXPECT_EQ(*awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(device)).value, stored[0]);

  ASSERT_FALSE(awaitVoid(api().qxrootApiFixtureDeviceFixtureDeviceDelete(device)).failure);
  EXPECT_TRUE(awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceAll()).value->empty());
  // For a deleted device, refreshing answers with an absent value, whereas setting the brightness
  // fails with an EngineException.
  EXPECT_EQ(*awaitTask(api().qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(device)).value, std::nullopt);
  EXPECT_TRUE(testing::holds<EngineException>(
      awaitVoid(api().qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(device, 0.5)).failure));
}

// Sets just the id and the light count; the other fields keep their defaults.
FixtureDevice lights(const char* id, std::int32_t count) {
  FixtureDevice device;
  device.id = QString::fromLatin1(id);
  device.lightCount = count;
  return device;
}

// Joins the device ids in mapping order. The ids used here are single letters, so a result such as
// BCA is unambiguous.
QString order(const StripFixture& strip) {
  QString ids;
  for (const MappedDevice& mapped : strip.fixture.mappedDevices) {
    ids += mapped.deviceId;
  }
  return ids;
}

TEST_F(FixtureDevicesTest, MappingOperationsAnswerNewValuesAndRefusalsKeepTheOldOne) {
  const Fixture created = api().qxrootApiFixtureFixtureCreate(QStringLiteral("Shelf"));
  EXPECT_FALSE(created.id.isEmpty());
  EXPECT_TRUE(created.mappedDevices.empty());
  StripFixture strip = api().qxrootApiStripFixtureStripFixtureNewFromFixture(created);
  EXPECT_EQ(strip, StripFixture{created});
  // Each device is mapped with all of its lights, from 0 for its full count, so the widths add up
  // to 10 + 20 + 30 = 60.
  for (const auto& [id, count] : {std::pair{"A", 10}, std::pair{"B", 20}, std::pair{"C", 30}}) {
    strip = api().qxrootApiStripFixtureStripFixtureAddDevice(strip, lights(id, count), 0,
                                                             static_cast<std::uint64_t>(count), false);
  }
  EXPECT_EQ(strip.fixture.width, 60U);
  EXPECT_EQ(api().qxrootApiStripFixtureStripFixtureId(strip), created.id);
  EXPECT_EQ(api().qxrootApiStripFixtureStripFixtureMappedDevices(strip), strip.fixture.mappedDevices);

  struct Row {
    const char* name;
    std::function<StripFixture(const StripFixture&)> apply;
    QString order;
    std::uint64_t width;
  };
  // Starting from ABC, the target index is the place after the move: 0 to 2 gives BCA, 2 to 0
  // gives CAB. Removing B takes its 20 lights off the width, leaving 40. Cutting B to 5 lights
  // from light 5 gives 10 + 5 + 30 = 45. Flipping changes neither order nor width.
  const std::vector<Row> rows = {
      {"reorder 0 to 2",
       [this](const StripFixture& s) {
         return api().qxrootApiStripFixtureStripFixtureReorderDevices(s, 0, 2);
       },
       QStringLiteral("BCA"), 60},
      {"reorder 2 to 0",
       [this](const StripFixture& s) {
         return api().qxrootApiStripFixtureStripFixtureReorderDevices(s, 2, 0);
       },
       QStringLiteral("CAB"), 60},
      {"remove 1",
       [this](const StripFixture& s) { return api().qxrootApiStripFixtureStripFixtureRemoveDevice(s, 1); },
       QStringLiteral("AC"), 40},
      {"B lights 5 to 9",
       [this](const StripFixture& s) {
         return api().qxrootApiStripFixtureStripFixtureAdjustMappingSize(s, 1, 5, 5, 20);
       },
       QStringLiteral("ABC"), 45},
      {"flip C",
       [this](const StripFixture& s) {
         return api().qxrootApiStripFixtureStripFixtureSetFlipped(s, 2, true);
       },
       QStringLiteral("ABC"), 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from the same strip, so results do not build up from row to row.
    const StripFixture result = row.apply(strip);
    EXPECT_EQ(order(result), row.order);
    EXPECT_EQ(result.fixture.width, row.width);
  }
  // Relies on the flip being the last row; a row added after it would break this check.
  EXPECT_TRUE(rows.back().apply(strip).fixture.mappedDevices[2].reversed);

  // Each call goes just past a limit: the positions are 0 to 2, so 3 does not exist; 5 + 6 = 11
  // exceeds 10 lights; 2 + 3 = 5 exceeds 4.
  for (const auto& refused : std::vector<std::function<void()>>{
           [&] { api().qxrootApiStripFixtureStripFixtureRemoveDevice(strip, 3); },
           [&] { api().qxrootApiStripFixtureStripFixtureAdjustMappingSize(strip, 0, 5, 6, 10); },
           [&] { api().qxrootApiStripFixtureStripFixtureAddDevice(strip, lights("D", 4), 2, 3, false); }}) {
    EXPECT_THROW(refused(), EngineException);
  }

  // The strip still has its original mapping here, because the rows returned new values and the
  // refusals threw.
  ASSERT_FALSE(awaitVoid(api().qxrootApiStripFixtureStripFixtureWrite(strip)).failure);
  const std::vector<Fixture> stored = *awaitTask(api().qxrootApiFixtureFixtureAll()).value;
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0], strip.fixture);

  // Deleting the fixture takes it out of the scenes that use it.
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  const Scene bare = *awaitTask(api().qxrootApiSceneSceneCreate(QStringLiteral("Show"), scheme)).value;
  // Adding answers with a new scene, and that one, not bare, has to be written for the deletion
  // below to find the fixture in use.
  const Scene scene = *awaitTask(api().qxrootApiSceneSceneAddFixture(bare, strip.fixture.id)).value;
  ASSERT_FALSE(awaitVoid(api().qxrootApiSceneSceneWrite(scene)).failure);
  const auto removed = awaitTask(api().qxrootApiFixtureFixtureDelete(strip.fixture));
  ASSERT_FALSE(removed.failure) << failureMessage(removed.failure).toStdString();
  // Deleting answers with the scenes it changed, here the single one; reading it again shows that
  // the stored scene changed too.
  ASSERT_EQ(removed.value->size(), 1U);
  EXPECT_EQ(removed.value->front().id, scene.id());
  EXPECT_TRUE(awaitTask(api().qxrootApiSceneSceneRead(scene.id())).value->fixtures().empty());
  EXPECT_TRUE(awaitTask(api().qxrootApiFixtureFixtureAll()).value->empty());
}

}  // namespace
}  // namespace glowmere::engine
