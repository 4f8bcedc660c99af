/*
 * Hands small JavaScript effects to a simulated engine and waits for what its streams bring back.
 * Before a ScriptPreview test runs, the fixture opens a preview and two subscriptions, whose
 * callbacks store the newest frame and append reported errors. Tests then call run() and spin
 * until one of those two fields reaches the expected state, since frames and errors arrive some
 * time after the call returns. WorldDevices needs no preview: its tests work on the audio input
 * and MIDI port declared in kTestWorld.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge/api/audio.h"
#include "bridge/api/effect.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/api/midi.h"
#include "bridge/simulated_world_fixture.h"

// JavaScript effects run in the stand-in's preview, their failures on the effect-error stream, and
// the simulated world's audio input and MIDI ports, all seen through the bridge.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

// Returns colour components as fractions of full brightness: red follows the level, green stays at
// zero and blue takes the remainder. A level of 0.2 gives 0.2 and 0.8, which the frame carries as
// 51 and 204.
constexpr const char* kLevelScript =
    "function render(light, lightCount, time) {\n"
    "  return [params.level, 0, 1 - params.level];\n"
    "}\n";

class ScriptPreview : public testing::SimulatedWorldTest {
 protected:
  // The base SetUp must come first, because it sets the environment for the simulated world and
  // initialises the library behind api().
  void SetUp() override {
    SimulatedWorldTest::SetUp();
    preview_ = *awaitTask(api().qxrootApiFixturePreviewFixturePreviewCreate(4)).value;
    frames_ = api().qxrootApiFixturePreviewFixturePreviewStream(*preview_).listen(
        [this](LightData frame) { newest_ = std::move(frame); },
        [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
    errors_ = api().qxrootApiEffectCreateEffectErrorStream().listen(
        [this](EffectError error) { reported_.push_back(std::move(error)); },
        [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  }

  // The stream callbacks write into this fixture, so both subscriptions are cancelled before its
  // members go away. The base runs last, since deleting the preview still needs the initialised
  // library.
  void TearDown() override {
    EXPECT_FALSE(awaitVoid(api().qxrootApiFixturePreviewFixturePreviewDelete(*preview_)).failure);
    frames_->cancel();
    errors_->cancel();
    preview_->dispose();
    SimulatedWorldTest::TearDown();
  }

  // The id is the same for all scripts, so a second run() in a test passes a changed effect under
  // the id already in use.
  static Effect script(const char* source, std::vector<EffectParameter> parameters = {}) {
    return Effect(QStringLiteral("fx-1"), std::nullopt, QStringLiteral("Script"), EffectRuntime::javascript,
                  QString::fromUtf8(source), std::move(parameters));
  }

  // Success here means that the engine took the effect, not that the script works: a script that
  // throws or loops also passes this check and is reported later on the error stream.
  void run(const Effect& effect) {
    const auto ran = awaitVoid(api().qxrootApiFixturePreviewFixturePreviewRunEffect(*preview_, effect));
    ASSERT_FALSE(ran.failure) << failureMessage(ran.failure).toStdString();
  }

  // Waits for a frame whose first light shows `color`.
  bool firstLightBecomes(const RgbColor& color) {
    // The optional is tested first because no frame may have arrived yet.
    return testing::spinUntil([&] { return newest_ && newest_->colors.at(0) == color; });
  }

  std::shared_ptr<FixturePreview> preview_;
  // Empty until the first frame, and again after a test resets it to insist on a fresh one.
  std::optional<LightData> newest_;
  // Kept in arrival order, so front() is the first failure and back() the latest.
  std::vector<EffectError> reported_;

 private:
  std::optional<StreamSubscription> frames_;
  std::optional<StreamSubscription> errors_;
};

TEST_F(ScriptPreview, AScriptsFramesFollowItsParameterWhenItChanges) {
  run(script(kLevelScript, {EffectParameter::float_(QStringLiteral("level"), 0.2, 0.0, 1.0)}));
  EXPECT_TRUE(firstLightBecomes(RgbColor{51, 0, 204}));
  // Same id and source, with only the parameter changed: 0.8 swaps the two channels to 204 and 51.
  run(script(kLevelScript, {EffectParameter::float_(QStringLiteral("level"), 0.8, 0.0, 1.0)}));
  EXPECT_TRUE(firstLightBecomes(RgbColor{204, 0, 51}));
  ASSERT_EQ(newest_->colors.size(), 4U);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(ScriptPreview, AThrowingScriptReportsItsLineAndIsParkedAfterARunOfFailures) {
  run(script("function render(light) {\n  var colour = null;\n  return colour.slice(0);\n}\n"));
  // Parking follows earlier failures, so the wait looks at the newest report while the checks
  // below look at the oldest.
  ASSERT_TRUE(testing::spinUntil(
      [this] { return !reported_.empty() && reported_.back().as<EffectError_EffectParked>() != nullptr; }));
  ASSERT_GE(reported_.size(), 2U);
  const auto* first = reported_.front().as<EffectError_RuntimeError>();
  ASSERT_NE(first, nullptr) << reported_.front().toString().toStdString();
  EXPECT_EQ(first->effectId, QStringLiteral("fx-1"));
  EXPECT_EQ(first->lineNumbers, std::vector<std::int32_t>{3});
  EXPECT_TRUE(first->message.startsWith(QStringLiteral("TypeError"))) << first->message.toStdString();
}

TEST_F(ScriptPreview, ABusyLoopExceedsTheBudgetWhileThePreviewKeepsRunning) {
  run(script("function render(light) {\n  while (true) {}\n}\n"));
  ASSERT_TRUE(testing::spinUntil([this] {
    return !reported_.empty() && reported_.front().as<EffectError_RuntimeExceeded>() != nullptr;
  }));
  // Discards the stored frame so that the match below needs one delivered after the budget report,
  // which proves that the preview is still producing frames.
  newest_.reset();
  EXPECT_TRUE(firstLightBecomes(RgbColor{0, 0, 0}));
  // The preview renders the next effect it is given.
  run(script(kLevelScript, {EffectParameter::float_(QStringLiteral("level"), 1.0, 0.0, 1.0)}));
  EXPECT_TRUE(firstLightBecomes(RgbColor{255, 0, 0}));
}

class WorldDevices : public testing::SimulatedWorldTest {};

TEST_F(WorldDevices, TheAudioDeviceKeepsTheChannelStatesItWasGiven) {
  AudioConfig input = *awaitTask(api().qxrootApiAudioAudioDevice()).value;
  ASSERT_EQ(input.channels.size(), 2U);
  // Changing one of the two channels leaves them different, so a mixed-up order would show in the
  // comparison.
  input.channels[1].enabled = false;
  ASSERT_FALSE(awaitVoid(api().qxrootApiAudioSetAudioDevice(input)).failure);
  EXPECT_EQ(*awaitTask(api().qxrootApiAudioAudioDevice()).value, input);
}

TEST_F(WorldDevices, AMidiEventRightAfterTheStreamOpensIsDelivered) {
  const std::vector<MidiPortId> ports = *awaitTask(api().qxrootApiMidiMidiPortIdAvailable()).value;
  ASSERT_EQ(ports.size(), 1U);
  const MidiEvent pad{ports[0], 9, 40};
  std::vector<MidiEvent> received;
  StreamSubscription events = api().qxrootApiMidiCreateMidiEventStream().listen(
      [&received](MidiEvent event) { received.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  // Injected straight after listen() with no wait between them, so an event lost while the stream
  // is still opening would make the spin below time out.
  api().wire().wire__qxroot__api__testing__inject_midi_event(
      cst_encode_box_autoadd_midi_event(api().platform(), pad));
  ASSERT_TRUE(testing::spinUntil([&received] { return !received.empty(); }));
  events.cancel();
  EXPECT_EQ(received, std::vector<MidiEvent>{pad});
}

}  // namespace
}  // namespace glowmere::engine
