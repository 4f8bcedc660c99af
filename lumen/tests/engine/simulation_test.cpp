/*
 * Checks the simulated world read from JSON and the parts that act it out: pairing and searching
 * for devices, and the timeline of health changes. Most tests build on one small world with short
 * timings, parsed anew for each use. Searches and health changes call back while the test goes on,
 * so shared data is atomic or behind a mutex, and the tests wait for a condition with a time
 * limit.
 */
#include "engine/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/fixture_discovery.h"

namespace lumen {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWorld = R"({
  "devices": [
    {"id": "n-1", "type": "nanoleaf", "name": "Hall \u00e9", "ipAddress": "10.0.0.5", "port": 16021,
     "lightCount": 9, "pairing": ["notInPairingMode", "paired"]},
    {"id": "w-1", "type": "wled", "name": "Desk", "lightCount": 60, "pairing": ["failed: wrong token"]},
    {"id": "w-2", "type": "wled", "name": "Shelf", "lightCount": 30}
  ],
  "healthChanges": [{"device": "w-1", "afterMs": 0, "health": {"warning": ["hot", "dim"]}}],
  "midiPorts": [{"name": "Pad", "uniqueId": 7, "events": [{"channel": 0, "number": 36}]}],
  "audioDevices": [{"id": "in", "name": "Input", "channels": ["L", "R"]}],
  "timings": {"discoveryMs": 5, "midiEventMs": 5, "scriptBudgetMs": 9},
  "parkAfterFailures": 2
})";

std::shared_ptr<const Simulation> world() {
  return std::make_shared<const Simulation>(Simulation::fromJson(kWorld));
}

// Polls about once a millisecond and gives up after five seconds, so a condition that does not
// come true fails the test instead of hanging it. The condition runs on the calling thread and
// must take the locks it needs itself.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Simulation, ReadsTheWorldFromItsFile) {
  const Simulation simulation = Simulation::fromJson(kWorld);
  ASSERT_EQ(simulation.devices.size(), 3U);
  // The two bytes are the UTF-8 form of the escaped character U+00E9.
  EXPECT_EQ(simulation.devices[0].name, "Hall \xC3\xA9");
  EXPECT_EQ(simulation.devices[0].type, FixtureType::nanoleaf);
  EXPECT_EQ(simulation.devices[1].pairing[0].reason, "wrong token");
  EXPECT_EQ(simulation.healthChanges[0].health.warnings, (std::vector<std::string>{"hot", "dim"}));
  EXPECT_TRUE(simulation.midiPorts[0].id.uniqueId.isNumber);
  EXPECT_EQ(simulation.timings.discovery, 5ms);
  // A timing the file does not mention keeps its default.
  EXPECT_EQ(simulation.timings.levels, SimulationTimings{}.levels);
  EXPECT_EQ(simulation.timings.scriptBudget, 9ms);
  EXPECT_EQ(simulation.parkAfterFailures, 2);
  EXPECT_FALSE(simulation.healthCycle.has_value());
}

TEST(Simulation, RefusesFilesThatDescribeNoWorld) {
  // Besides broken JSON, the rows include text after a complete object, zero where a positive
  // number is needed, and a change at 50 ms in a cycle of 50 ms, which would not fall within its
  // round.
  for (const char* text :
       {"{", R"({"devices": [{"type": "wled"}]})", R"({"devices": [{"id": "x", "type": "hue"}]})",
        R"({"devices": [{"id": "x", "type": "wled", "pairing": ["notInPairingMode"]}]})",
        R"({"timings": {"beatMs": 0}})", R"({"devices": []} x)", R"({"parkAfterFailures": 0})",
        R"({"healthChanges": [{"device": "d", "afterMs": 50, "health": "ok"}], "healthCycleMs": 50})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Simulation::fromJson(text), SimulationError);
  }
}

TEST(Simulation, TheBuiltInWorldHasNanoleafAndWledDevicesAPortAndAnInput) {
  const Simulation simulation = Simulation::builtIn();
  bool nanoleaf = false;
  bool wled = false;
  for (const SimulatedDevice& device : simulation.devices) {
    nanoleaf = nanoleaf || device.type == FixtureType::nanoleaf;
    wled = wled || device.type == FixtureType::wled;
  }
  EXPECT_TRUE(nanoleaf && wled);
  EXPECT_FALSE(simulation.midiPorts.empty());
  EXPECT_FALSE(simulation.audioDevices.empty());
  // One device's health changes round after round, so the devices page shows it by hand.
  ASSERT_TRUE(simulation.healthCycle.has_value());
  ASSERT_FALSE(simulation.healthChanges.empty());
  for (const HealthChange& change : simulation.healthChanges) {
    // A change must name a device of the world, and it must come before the round ends or it would
    // have no place in it.
    EXPECT_NE(simulation.device(change.deviceId), nullptr);
    EXPECT_LT(change.after, *simulation.healthCycle);
  }
}

TEST(FixtureDiscoveryPairing, OutcomesFollowTheWorldInTurn) {
  FixtureDiscovery discovery(world());
  // A second parse of the same text; its devices have the same ids as those inside discovery.
  const Simulation simulation = Simulation::fromJson(kWorld);

  const PairingResult first = discovery.pair(FixtureDiscovery::resultOf(simulation.devices[0]));
  ASSERT_TRUE(first.error.has_value());
  EXPECT_FALSE(first.device.has_value());
  EXPECT_EQ(first.error->kind, PairingError::Kind::notInPairingMode);

  // The same device again: the second entry of its list, paired, is now due.
  const PairingResult retried = discovery.pair(FixtureDiscovery::resultOf(simulation.devices[0]));
  ASSERT_TRUE(retried.device.has_value());
  EXPECT_FALSE(retried.error.has_value());
  EXPECT_EQ(retried.device->id, "n-1");
  EXPECT_EQ(retried.device->lightCount, 9);
  EXPECT_EQ(networkAddress(*retried.device).ipAddress, "10.0.0.5");
  EXPECT_EQ(networkAddress(*retried.device).port, 16021);

  // The list of w-1 has one entry, which must hold for the second attempt too.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const PairingResult failed = discovery.pair(FixtureDiscovery::resultOf(simulation.devices[1]));
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->kind, PairingError::Kind::pairingFailed);
    EXPECT_EQ(failed.error->reason, "wrong token");
  }
  // Without a pairing list the first attempt succeeds.
  EXPECT_TRUE(discovery.pair(FixtureDiscovery::resultOf(simulation.devices[2])).device.has_value());

  FixtureResult stranger = FixtureDiscovery::resultOf(simulation.devices[2]);
  stranger.id = "gone";
  const PairingResult unknown = discovery.pair(stranger);
  ASSERT_TRUE(unknown.error.has_value());
  EXPECT_EQ(unknown.error->reason, fixture_discovery_errors::unknownDevice("gone"));
}

TEST(FixtureDiscoveryPairing, ASearchSendsEveryDeviceAndEndsWhenItsReceiverIsGone) {
  FixtureDiscovery discovery(world());
  // Stopping when no search runs must do no harm to the one started next.
  discovery.stop();
  std::atomic<int> sent{0};
  // The world has three devices, so a fourth result shows that devices are sent again. The
  // receiver returns false on that fourth call, which ends the search with the count at exactly 4.
  discovery.start([&sent](const FixtureResult&) { return ++sent < 4; }, [](const std::string&) {});
  ASSERT_TRUE(waitFor([&discovery] { return discovery.activeSearches() == 0; }));
  EXPECT_EQ(sent.load(), 4);

  std::atomic<int> until_stopped{0};
  discovery.start(
      [&until_stopped](const FixtureResult&) {
        ++until_stopped;
        return true;
      },
      [](const std::string&) {});
  ASSERT_TRUE(waitFor([&until_stopped] { return until_stopped.load() >= 3; }));
  discovery.stop();
  // Once stop has returned, the receiver must not be called again. The pause of 20 ms is four
  // times the discovery time of 5 ms, long enough for a further result to show up.
  const int after_stop = until_stopped.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(until_stopped.load(), after_stop);
  EXPECT_EQ(discovery.activeSearches(), 0U);
}

TEST(FixtureDiscoveryPairing, AFailedSearchSendsItsErrorLastAndStops) {
  FixtureDiscovery discovery(world());
  // Declared after discovery and so destroyed before it; the search that writes to items must have
  // ended by then, which fail takes care of.
  std::mutex mutex;
  std::vector<std::string> items;
  discovery.start(
      [&](const FixtureResult& result) {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back(result.id);
        return true;
      },
      [&](const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back("error: " + message);
      });
  // Waits for a first result, so that the error has something to come after.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !items.empty();
  }));
  discovery.fail("network down");
  EXPECT_EQ(discovery.activeSearches(), 0U);
  std::this_thread::sleep_for(20ms);
  std::lock_guard<std::mutex> lock(mutex);
  // Last and once: no device may follow the error, even after the pause.
  EXPECT_EQ(items.back(), "error: network down");
  EXPECT_EQ(std::count(items.begin(), items.end(), "error: network down"), 1);
}

TEST(DeviceHealthTimeline, AChangeIsAppliedAndAnnouncedWithTheDeviceId) {
  // Declared before health, so the data its callback uses outlives it.
  std::mutex mutex;
  std::vector<std::string> announced;
  DeviceHealth health(world(), [&](const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    announced.push_back(id);
  });
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !announced.empty();
  }));
  EXPECT_EQ(health.of("w-1").kind, FixtureHealth::Kind::warning);
  EXPECT_EQ(health.of("w-2"), FixtureHealth{});

  // Setting the health a device already has is no change and must not be announced, so the list
  // still holds one entry.
  health.set("w-1", health.of("w-1"));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(announced, (std::vector<std::string>{"w-1"}));
}

TEST(DeviceHealthTimeline, ChangesThatRepeatAreAppliedRoundAfterRound) {
  const auto repeating = std::make_shared<const Simulation>(Simulation::fromJson(R"({
    "healthChanges": [{"device": "w-1", "afterMs": 0, "health": {"error": "overheated"}},
                      {"device": "w-1", "afterMs": 10, "health": "ok"}],
    "healthCycleMs": 20
  })"));
  std::mutex mutex;
  std::vector<std::string> announced;
  DeviceHealth health(repeating, [&](const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    announced.push_back(id);
  });
  // Each change differs from the one before, so each is announced: five are in a third round.
  ASSERT_TRUE(waitFor([&] {
    // With changes at 0 and 10 ms and a round of 20 ms, announcements fall due at about 0, 10, 20,
    // 30 and 40 ms; the fifth opens the third round.
    std::lock_guard<std::mutex> lock(mutex);
    return announced.size() >= 5;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(std::count(announced.begin(), announced.end(), "w-1"),
            static_cast<std::ptrdiff_t>(announced.size()));
}

}  // namespace
}  // namespace lumen
