/*
 * Checks input selection, level metering and generated signal frames against a simulated set of
 * devices. Times are passed in as fixed values, so no test waits on a clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio.h"
#include "engine/audio_levels.h"
#include "engine/engine_failure.h"
#include "engine/signal_data.h"

namespace lumen {
namespace {

using namespace std::chrono_literals;

// Device "a" has two channels and "b" one, so the tests can tell them apart by id, name and
// channel count.
std::shared_ptr<const Simulation> inputWorld() {
  auto simulation = std::make_shared<Simulation>();
  simulation->audioDevices = {SimulatedAudioDevice{"a", "A", {"L", "R"}},
                              SimulatedAudioDevice{"b", "B", {"M"}}};
  return simulation;
}

TEST(AudioInput, SelectsDevicesAndSwitchesChannels) {
  Audio audio(inputWorld());
  // Before any selection, the first device of the list is the current one.
  EXPECT_EQ(audio.current().id, "a");
  audio.setChannelEnabled(1, false);
  EXPECT_FALSE(audio.current().channels[1].enabled);
  // Channels count from zero: "a" has 0 and 1, so 2 is the first index out of range.
  EXPECT_THROW(audio.setChannelEnabled(2, true), EngineFailure);

  audio.select(audio.devices()[1]);
  EXPECT_EQ(audio.current().name, "B");
  EXPECT_THROW(audio.select(AudioConfig{"c", "C", {}}), EngineFailure);
}

TEST(AudioInput, ADeviceKeepsTheChannelStatesItIsSelectedWith) {
  Audio audio(inputWorld());
  // By name; a channel the device lacks is passed over, one not sent is on.
  audio.select(AudioConfig{"a", "A", {{"R", false}, {"X", false}}});
  // The whole config is compared, so the channels must also come in the device's order, L before
  // R.
  EXPECT_EQ(audio.current(), (AudioConfig{"a", "A", {{"L", true}, {"R", false}}}));
  // A second selection replaces the states of the first: R was off and is on again.
  audio.select(AudioConfig{"a", "A", {{"L", false}, {"R", true}}});
  EXPECT_EQ(audio.current(), (AudioConfig{"a", "A", {{"L", false}, {"R", true}}}));
}

TEST(AudioInput, ADeviceWithoutInputHasNoChannels) {
  Audio audio(inputWorld());
  EXPECT_THROW(audio.select(AudioConfig{"c", "C", {}}), EngineFailure);

  // With no device at all the current config is empty, so even channel 0 is out of range.
  Audio without_input(std::make_shared<Simulation>());
  EXPECT_TRUE(without_input.current().id.empty());
  EXPECT_THROW(without_input.setChannelEnabled(0, true), EngineFailure);
}

TEST(AudioInput, LevelsCoverEveryChannelInDecibelsAndADisabledChannelIsSilent) {
  Audio audio(inputWorld());
  audio.setChannelEnabled(1, false);
  const SyntheticBeat beat(500ms);
  // The start of the 500 ms beat, a point one fifth into it, and its last microsecond.
  for (const auto at : {0us, 100000us, 499999us}) {
    const AudioLevels levels = levelsAt(audio.current(), beat, at);
    ASSERT_EQ(levels.levels.size(), 2U);
    ASSERT_EQ(levels.extraLevels.size(), 2U);
    EXPECT_GE(levels.levels[0], -60.0F);
    EXPECT_LE(levels.levels[0], 0.0F);
    // A disabled channel keeps its place in the list, so level indexes still match channel
    // indexes.
    EXPECT_EQ(levels.levels[1], kSilenceDb);
  }
}

TEST(SignalFrames, BeatsDownbeatsAndAPositiveNormaliser) {
  // A frame every 20 ms and a beat every 100 ms make five frames a beat. The 100 frames below
  // cover 2000 ms, hence 20 beats and, at one in four, 5 downbeats.
  SignalGenerator generator(100ms, 20ms);
  int beat_frames = 0;
  int downbeat_frames = 0;
  for (std::uint64_t frame = 0; frame < 100; ++frame) {
    const SignalData data = generator.next();
    EXPECT_EQ(data.sampleCounter, frame);
    beat_frames += data.beats.empty() ? 0 : 1;
    downbeat_frames += data.downbeats.empty() ? 0 : 1;
    for (const FourBandEq& eq : {data.instant, data.averages[4]}) {
      EXPECT_GE(eq.low, 0.0);
      EXPECT_GE(eq.high, 0.0);
    }
    // The floor keeps the divisor above zero in silence, and a normaliser no smaller than the
    // current level keeps their quotient at or below 1.
    EXPECT_GE(data.normaliser.high, kNormaliserFloor);
    EXPECT_GE(data.normaliser.low, data.instant.low);
  }
  // Two seconds at a beat every 100 ms, a downbeat every fourth.
  EXPECT_EQ(beat_frames, 20);
  EXPECT_EQ(downbeat_frames, 5);
}

}  // namespace
}  // namespace lumen
