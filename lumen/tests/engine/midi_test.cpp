/*
 * Drives the Midi module by handing it events through deliver and watching which scenes its
 * callback activates. The test fixture wires one Midi to a simulated world with a single port and
 * to a binding store in memory. Because the store is a separate object, a second Midi can be built
 * on it to play the part of a restart. Other tests cover listeners and the connecting of ports.
 */
#include "engine/midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/binding_store.h"
#include "engine/engine_failure.h"

namespace lumen {
namespace {

using namespace std::chrono_literals;

// A world with one port that has no scripted events, and an hour as the event interval, so the
// events seen in a test are those it delivers itself. The port's number, 1 << 63, does not fit a
// signed 64-bit integer and so needs the unsigned type.
std::shared_ptr<const Simulation> padWorld() {
  auto simulation = std::make_shared<Simulation>();
  simulation->midiPorts = {SimulatedMidiPort{{"Pad", {true, {}, 1ULL << 63}}, {}}};
  simulation->timings.midiEvent = 1h;
  return simulation;
}

// Bindings kept in memory, in the order they were first added.
class MemoryBindingStore : public BindingStore {
 public:
  std::vector<MidiBinding> all() override { return bindings_; }
  void put(const MidiBinding& binding) override {
    // Bindings are matched by event alone, so one event has at most one binding and a second put
    // swaps its scene.
    const auto same = std::find_if(bindings_.begin(), bindings_.end(), [&binding](const MidiBinding& stored) {
      return stored.event == binding.event;
    });
    if (same != bindings_.end()) {
      *same = binding;
    } else {
      bindings_.push_back(binding);
    }
  }
  // Compares the whole binding, so one with the right event but another scene id removes nothing.
  void remove(const MidiBinding& binding) override { std::erase(bindings_, binding); }

 private:
  std::vector<MidiBinding> bindings_;
};

class MidiModule : public ::testing::Test {
 protected:
  // Uses the first port available at the time of the call, on channel 0; the list must not be
  // empty.
  MidiEvent event(std::uint8_t number) { return MidiEvent{midi_.available()[0], 0, number}; }

  std::vector<std::int64_t> activated_;
  MemoryBindingStore store_;
  // Declared last because it holds on to store_ and its callback writes to activated_; both must
  // be built before it and outlive it.
  Midi midi_{padWorld(), store_, [this](std::int64_t scene) { activated_.push_back(scene); }};
};

TEST_F(MidiModule, AnEventThroughItsBindingActivatesTheScene) {
  midi_.addBinding(MidiBinding{event(36), 7});
  midi_.deliver(event(37));
  EXPECT_TRUE(activated_.empty());
  midi_.deliver(event(36));
  EXPECT_EQ(activated_, (std::vector<std::int64_t>{7}));
}

TEST_F(MidiModule, ABindingForTheSameEventReplacesTheOldOne) {
  midi_.addBinding(MidiBinding{event(36), 7});
  midi_.addBinding(MidiBinding{event(36), 8});
  ASSERT_EQ(midi_.bindings().size(), 1U);
  EXPECT_EQ(midi_.bindingFor(event(36))->activateSceneId, 8);
  EXPECT_EQ(midi_.bindingFor(event(40)), std::nullopt);
  midi_.removeBinding(MidiBinding{event(36), 8});
  EXPECT_TRUE(midi_.bindings().empty());
}

TEST_F(MidiModule, BindingsAreKeptInTheStoreAndReadBackByTheNextStart) {
  midi_.addBinding(MidiBinding{event(36), 7});
  midi_.addBinding(MidiBinding{event(38), 9});
  midi_.removeBinding(MidiBinding{event(36), 7});
  std::vector<std::int64_t> activated;
  // Built on the same store but with its own world; the events still match because padWorld gives
  // equal port ids.
  Midi restarted(padWorld(), store_, [&activated](std::int64_t scene) { activated.push_back(scene); });
  EXPECT_EQ(restarted.bindings(), (std::vector<MidiBinding>{MidiBinding{event(38), 9}}));
  restarted.deliver(event(38));
  EXPECT_EQ(activated, (std::vector<std::int64_t>{9}));
}

TEST_F(MidiModule, EventsReachEveryListenerUntilItsReceiverIsGone) {
  int open_count = 0;
  int closing_count = 0;
  // A listener's return value says whether it wants more: the second one returns false on the
  // first event and so misses the next.
  midi_.addListener([&open_count](const MidiEvent&) {
    ++open_count;
    return true;
  });
  midi_.addListener([&closing_count](const MidiEvent&) {
    ++closing_count;
    return false;
  });
  midi_.deliver(event(1));
  midi_.deliver(event(2));
  EXPECT_EQ(open_count, 2);
  EXPECT_EQ(closing_count, 1);
}

TEST_F(MidiModule, OnlyExistingPortsConnect) {
  midi_.connect(midi_.available()[0]);
  // Connecting a port twice is accepted and leaves a single entry.
  midi_.connect(midi_.available()[0]);
  EXPECT_EQ(midi_.connected(), midi_.available());
  // The name matches but the number does not, so the port counts as unknown.
  EXPECT_THROW(midi_.connect(MidiPortId{"Pad", {true, {}, 1}}), EngineFailure);
  midi_.disconnect(midi_.available()[0]);
  EXPECT_TRUE(midi_.connected().empty());
}

TEST_F(MidiModule, ReplacedPortsAreTheOnesThatConnect) {
  const MidiPortId pad = midi_.available()[0];
  midi_.connect(pad);
  const MidiPortId keys{"Keys", {false, "Keys", 0}};
  midi_.replaceAvailable({keys});
  EXPECT_EQ(midi_.available(), (std::vector<MidiPortId>{keys}));
  // Disconnecting a port that is no longer available must not throw, while connecting it again
  // must.
  midi_.disconnect(pad);
  EXPECT_THROW(midi_.connect(pad), EngineFailure);
  midi_.connect(keys);
  EXPECT_EQ(midi_.connected(), (std::vector<MidiPortId>{keys}));
}

}  // namespace
}  // namespace lumen
