/*
 * Drives the bridge API end to end. Single calls are awaited through awaitTask and awaitVoid,
 * while stream items are gathered by callbacks into local vectors that the tests poll with
 * spinUntil. Setup calls without a result are checked with ASSERT_FALSE, so a failed one stops the
 * test before later steps build on it. Subscriptions opened with listen are cancelled in the same
 * test, because their callbacks refer to its locals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/audio.h"
#include "bridge/api/audio_levels.h"
#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/api/midi.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/signal_data.h"
#include "bridge/simulated_world_fixture.h"

// MIDI bindings, the audio streams and the preview handle against the stand-in's simulated world.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

class WorldStreamsTest : public testing::SimulatedWorldTest {};

TEST_F(WorldStreamsTest, AMidiEventThroughItsBindingActivatesTheScene) {
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  const Scene scene = *awaitTask(api().qxrootApiSceneSceneCreate(QStringLiteral("Show"), scheme)).value;
  ASSERT_FALSE(awaitVoid(api().qxrootApiSceneSceneWrite(scene)).failure);

  const std::vector<MidiPortId> ports = *awaitTask(api().qxrootApiMidiMidiPortIdAvailable()).value;
  ASSERT_EQ(ports.size(), 1U);
  // Listing again must give an equal id, since the test goes on to compare ids that come from
  // separate calls.
  EXPECT_EQ(ports, *awaitTask(api().qxrootApiMidiMidiPortIdAvailable()).value);
  ASSERT_FALSE(awaitVoid(api().qxrootApiMidiMidiPortIdConnect(ports[0])).failure);
  EXPECT_EQ(*awaitTask(api().qxrootApiMidiMidiPortIdConnected()).value, ports);

  const MidiEvent pad{ports[0], 0, 36};
  const MidiBinding binding{pad, MidiAction::activateScene(scene.id())};
  // Two layers of optional are at work: the outer value says that the call succeeded, the inner
  // nullopt that nothing is bound to this event yet.
  EXPECT_EQ(*awaitTask(api().qxrootApiMidiMidiBindingForEvent(pad)).value, std::nullopt);
  ASSERT_FALSE(awaitVoid(api().qxrootApiMidiMidiBindingAdd(binding)).failure);
  EXPECT_EQ(*awaitTask(api().qxrootApiMidiMidiBindingForEvent(pad)).value, binding);

  std::vector<AppEvent> events;
  StreamSubscription app_events = api().qxrootApiAppEventsCreateAppEventStream().listen(
      testing::kTestListener, [&events](AppEvent event) { events.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  std::vector<MidiEvent> received;
  StreamSubscription midi_events = api().qxrootApiMidiCreateMidiEventStream().listen(
      testing::kTestListener, [&received](MidiEvent event) { received.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  // The stream is opened by its call's reply; wait for it before the controller plays.
  ASSERT_TRUE(awaitTask(api().qxrootApiMidiMidiBindingList()).value.has_value());
  // Injected through the wire function with no task to await, so the effects are looked for in a
  // later call and on the two streams.
  api().wire().wire__qxroot__api__testing__inject_midi_event(
      cst_encode_box_autoadd_midi_event(api().platform(), pad));

  EXPECT_EQ(*awaitTask(api().qxrootApiSceneSceneActiveSceneId()).value, scene.id());
  // Waits for both vectors at once, because nothing here fixes which stream delivers first. On a
  // timeout the message tells how many items each one got.
  ASSERT_TRUE(testing::spinUntil([&] { return !events.empty() && !received.empty(); }))
      << events.size() << " app events, " << received.size() << " MIDI events";
  EXPECT_EQ(events.front(), AppEvent::sceneChanged(scene.id()));
  EXPECT_EQ(received.front(), pad);
  EXPECT_EQ(*awaitTask(api().qxrootApiSceneSceneActiveSceneId()).value, scene.id());
  app_events.cancel();
  midi_events.cancel();

  ASSERT_FALSE(awaitVoid(api().qxrootApiMidiMidiBindingRemove(binding)).failure);
  EXPECT_TRUE(awaitTask(api().qxrootApiMidiMidiBindingList()).value->empty());
}

TEST_F(WorldStreamsTest, AudioStreamsReportEveryChannelAndAPositiveNormaliser) {
  const AudioConfig input = *awaitTask(api().qxrootApiAudioAudioDevice()).value;
  EXPECT_EQ(input.id, QStringLiteral("in"));
  // Channels count from zero: index 1 is accepted and read back as channels[1], while index 2 is
  // refused with an EngineException.
  ASSERT_FALSE(awaitVoid(api().qxrootApiAudioSetChannelEnabled(1, false)).failure);
  EXPECT_FALSE(awaitTask(api().qxrootApiAudioAudioDevice()).value->channels[1].enabled);
  EXPECT_TRUE(
      testing::holds<EngineException>(awaitVoid(api().qxrootApiAudioSetChannelEnabled(2, true)).failure));
  // This config was read before channel 1 was switched off, so the earlier state is what gets sent
  // back.
  ASSERT_FALSE(awaitVoid(api().qxrootApiAudioSetAudioDevice(input)).failure);

  for (const AudioLevels& levels : firstItems(api().qxrootApiAudioLevelsCreateLevelsStream(), 3)) {
    ASSERT_EQ(levels.levels.size(), 2U);
    EXPECT_EQ(levels.extraLevels.size(), 2U);
  }
  for (const SignalData& frame : firstItems(api().qxrootApiSignalDataCreateSignalStream(), 3)) {
    EXPECT_GT(frame.normaliser.low, 0.0);
    EXPECT_GT(frame.normaliser.high, 0.0);
  }
}

// The handle gives its one reference back once; a leaked or doubly released engine object shows
// up under the leak checker and the address sanitizer.
TEST_F(WorldStreamsTest, ThePreviewStreamsItsLightsUntilCancelledAndTheHandleIsReleasedOnce) {
  // The argument sets the number of lights: with 5 here, each frame checked below must carry five
  // colors.
  std::shared_ptr<FixturePreview> preview =
      *awaitTask(api().qxrootApiFixturePreviewFixturePreviewCreate(5)).value;
  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  ASSERT_FALSE(
      awaitVoid(api().qxrootApiFixturePreviewFixturePreviewSetColorScheme(*preview, scheme)).failure);
  const EffectMix mix = api().qxrootApiEffectMixEffectMixCreate();
  ASSERT_FALSE(awaitVoid(api().qxrootApiFixturePreviewFixturePreviewRunEffectMix(*preview, mix)).failure);
  const Effect effect = api().qxrootApiEffectEffectCreate();
  // The outcome is kept in a variable so that its failure can be both tested and printed.
  const auto ran = awaitVoid(api().qxrootApiFixturePreviewFixturePreviewRunEffect(*preview, effect));
  ASSERT_FALSE(ran.failure) << failureMessage(ran.failure).toStdString();

  std::vector<LightData> frames;
  bool ended = false;
  // The fourth callback runs when the stream ends by itself. Its flag must still be false after
  // the cancel below.
  StreamSubscription subscription = api().qxrootApiFixturePreviewFixturePreviewStream(*preview).listen(
      testing::kTestListener, [&frames](LightData frame) { frames.push_back(std::move(frame)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); },
      [&ended] { ended = true; });
  ASSERT_TRUE(testing::spinUntil([&frames] { return frames.size() >= 3; }));
  for (const LightData& frame : frames) {
    EXPECT_EQ(frame.colors.size(), 5U);
  }
  // Cancelling ends the stream quietly: no error, no end, no further frame.
  subscription.cancel();
  // The count is taken right after the cancel and compared once the event loop has run for another
  // 50 ms, so a frame that was still queued would be noticed.
  const std::size_t delivered = frames.size();
  QTest::qWait(50);
  EXPECT_EQ(frames.size(), delivered);
  EXPECT_FALSE(ended);
  // Deleting comes before dispose, because a disposed handle is refused by the calls that take it.
  ASSERT_FALSE(awaitVoid(api().qxrootApiFixturePreviewFixturePreviewDelete(*preview)).failure);
  // The second dispose is deliberate and must have no effect. The two calls after it have to throw
  // at once rather than return a failing task, which is why nothing is awaited there.
  preview->dispose();
  preview->dispose();
  EXPECT_THROW(api().qxrootApiFixturePreviewFixturePreviewSetColorScheme(*preview, scheme),
               DisposedHandleError);
  EXPECT_THROW(api().qxrootApiFixturePreviewFixturePreviewStream(*preview), DisposedHandleError);

  // Dropped without dispose: its release hook gives the reference back.
  std::shared_ptr<FixturePreview> dropped =
      *awaitTask(api().qxrootApiFixturePreviewFixturePreviewCreate(1)).value;
  ASSERT_TRUE(dropped);
  dropped.reset();
}

TEST_F(WorldStreamsTest, ASourceThatDoesNotCompileFailsRunEffectWithItsEffectError) {
  std::shared_ptr<FixturePreview> preview =
      *awaitTask(api().qxrootApiFixturePreviewFixturePreviewCreate(2)).value;
  // The parameter list is never closed, so the source cannot be parsed, while the other fields
  // stay as the engine created them.
  const Effect broken =
      api().qxrootApiEffectEffectCreate().copyWith({.source = QStringLiteral("fn render( {")});
  const auto ran = awaitVoid(api().qxrootApiFixturePreviewFixturePreviewRunEffect(*preview, broken));
  ASSERT_TRUE(testing::holds<EffectError>(ran.failure)) << failureMessage(ran.failure).toStdString();
  try {
    // Rethrowing is the way from the stored exception_ptr to the typed error, whose as call gives
    // a non-null pointer if it holds the compile error case.
    std::rethrow_exception(ran.failure);
  } catch (const EffectError& error) {
    EXPECT_NE(error.as<EffectError_CompileError>(), nullptr);
  }
  preview->dispose();
}

}  // namespace
}  // namespace glowmere::engine
