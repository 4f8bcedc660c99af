#pragma once

#include <QFile>

#include <functional>
#include <vector>

#include "bridge/lumen_stream.h"
#include "bridge/stand_in_fixture.h"

namespace glowmere::engine::testing {

// The world the stand-in simulates in these tests: three devices with their pairing outcomes, one
// health change shortly after the world starts, a MIDI port, an audio input, and a fast pace.
inline constexpr const char* kTestWorld = R"({
  "devices": [
    {"id": "n-1", "type": "nanoleaf", "name": "Hall", "ipAddress": "10.0.0.5", "port": 16021, "lightCount": 9,
     "pairing": ["notInPairingMode", "paired"]},
    {"id": "w-1", "type": "wled", "name": "Desk", "lightCount": 60, "pairing": ["failed: wrong token"]},
    {"id": "w-2", "type": "wled", "name": "Shelf", "ipAddress": "10.0.0.9", "port": 65535, "lightCount": 30}
  ],
  "healthChanges": [{"device": "w-2", "afterMs": 500, "health": {"warning": ["hot", "dim"]}}],
  "midiPorts": [{"name": "Pad", "uniqueId": 7}],
  "audioDevices": [{"id": "in", "name": "Input", "channels": ["L", "R"]}],
  "timings": {"discoveryMs": 5, "levelsMs": 5, "signalMs": 5, "previewFrameMs": 5}
})";

// A stand-in whose simulated world is kTestWorld (LUMEN_SIMULATION), read at its first use.
class SimulatedWorldTest : public StandInTest {
 protected:
  void SetUp() override {
    QFile world(data_.filePath(QStringLiteral("world.json")));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write(kTestWorld);
    world.close();
    qputenv("LUMEN_SIMULATION", world.fileName().toLocal8Bit());
    StandInTest::SetUp();
  }

  void TearDown() override {
    qunsetenv("LUMEN_SIMULATION");
    StandInTest::TearDown();
  }

  // The first `count` items of a stream, then cancelled; an error fails the test.
  template <typename T>
  std::vector<T> firstItems(LumenStream<T> stream, std::size_t count) {
    std::vector<T> items;
    StreamSubscription subscription = stream.listen(
        testing::kTestListener, [&items](T item) { items.push_back(std::move(item)); },
        [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
    EXPECT_TRUE(spinUntil([&items, count] { return items.size() >= count; }));
    subscription.cancel();
    return items;
  }
};

}  // namespace glowmere::engine::testing
