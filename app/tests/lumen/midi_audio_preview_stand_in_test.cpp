/*
 * Plays whole user scenarios against the simulated engine: a MIDI event that switches the scene,
 * audio streams, and a preview handle from creation to release. Requests go through the qxrootApi
 * functions and are awaited one at a time, while stream items arrive through the event loop and
 * are collected in local vectors. The tests therefore spin until enough items are there before
 * they compare them. Failures on a stream are reported through ADD_FAILURE in its error callback,
 * since no awaited result would carry them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lumen/simulated_world_fixture.h"
#include "src/lumen/api/app_events.h"
#include "src/lumen/api/audio.h"
#include "src/lumen/api/audio_levels.h"
#include "src/lumen/api/effect.h"
#include "src/lumen/api/effect_color.h"
#include "src/lumen/api/effect_mix_api.h"
#include "src/lumen/api/fixture_preview.h"
#include "src/lumen/api/midi.h"
#include "src/lumen/api/scene_api.h"
#include "src/lumen/api/signal_data.h"

// MIDI bindings, the audio streams and the preview handle against the stand-in's simulated world.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

class WorldStreamsTest : public testing::SimulatedWorldTest {};

TEST_F(WorldStreamsTest, AMidiEventThroughItsBindingActivatesTheScene) {
  const EffectColorScheme scheme = qxrootApiEffectColorEffectColorSchemeCreate(api());
  const Scene scene = *awaitTask(qxrootApiSceneSceneCreate(api(), QStringLiteral("Show"), scheme)).value;
  // The binding below refers to the scene by its id alone, so the scene is written before any
  // event can activate it.
  ASSERT_FALSE(awaitVoid(qxrootApiSceneSceneWrite(api(), scene)).failure);

  const std::vector<MidiPortId> ports = *awaitTask(qxrootApiMidiMidiPortIdAvailable(api())).value;
  ASSERT_EQ(ports.size(), 1U);
  // Asking twice must give equal ids, because a binding stores the port id and is matched against
  // later events by it.
  EXPECT_EQ(ports, *awaitTask(qxrootApiMidiMidiPortIdAvailable(api())).value);
  ASSERT_FALSE(awaitVoid(qxrootApiMidiMidiPortIdConnect(api(), ports[0])).failure);
  EXPECT_EQ(*awaitTask(qxrootApiMidiMidiPortIdConnected(api())).value, ports);

  const MidiEvent pad{ports[0], 0, 36};
  const MidiBinding binding{pad, MidiAction::activateScene(scene.id())};
  // An event without a binding is a successful answer holding nullopt, not a failure.
  EXPECT_EQ(*awaitTask(qxrootApiMidiMidiBindingForEvent(api(), pad)).value, std::nullopt);
  ASSERT_FALSE(awaitVoid(qxrootApiMidiMidiBindingAdd(api(), binding)).failure);
  EXPECT_EQ(*awaitTask(qxrootApiMidiMidiBindingForEvent(api(), pad)).value, binding);

  // Declared before the subscription whose callback refers to it, so it is destroyed later.
  std::vector<AppEvent> events;
  StreamSubscription app_events = qxrootApiAppEventsCreateAppEventStream(api()).listen(
      [&events](AppEvent event) { events.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  std::vector<MidiEvent> received;
  StreamSubscription midi_events = qxrootApiMidiCreateMidiEventStream(api()).listen(
      [&received](MidiEvent event) { received.push_back(std::move(event)); },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  // The stream is opened by its call's reply; wait for it before the controller plays.
  ASSERT_TRUE(awaitTask(qxrootApiMidiMidiBindingList(api())).value.has_value());
  // The event is injected through a raw wire call, since it plays the part of the controller and
  // is no operation of the API.
  api().wire().call<void(wire_cst_midi_event*)>("wire__qxroot__api__testing__inject_midi_event",
                                                cst_encode_box_autoadd_midi_event(api().platform(), pad));

  // The scene is already active when the next request is answered. The stream items may still be
  // waiting in the event loop, hence the spin that follows.
  EXPECT_EQ(*awaitTask(qxrootApiSceneSceneActiveSceneId(api())).value, scene.id());
  ASSERT_TRUE(testing::spinUntil([&] { return !events.empty() && !received.empty(); }))
      << events.size() << " app events, " << received.size() << " MIDI events";
  EXPECT_EQ(events.front(), AppEvent::sceneChanged(scene.id()));
  EXPECT_EQ(received.front(), pad);
  EXPECT_EQ(*awaitTask(qxrootApiSceneSceneActiveSceneId(api())).value, scene.id());
  app_events.cancel();
  midi_events.cancel();

  // Removal takes the complete binding, event and action together, not an id.
  ASSERT_FALSE(awaitVoid(qxrootApiMidiMidiBindingRemove(api(), binding)).failure);
  EXPECT_TRUE(awaitTask(qxrootApiMidiMidiBindingList(api())).value->empty());
}

TEST_F(WorldStreamsTest, AudioStreamsReportEveryChannelAndAPositiveNormaliser) {
  const AudioConfig input = *awaitTask(qxrootApiAudioAudioDevice(api())).value;
  EXPECT_EQ(input.id, QStringLiteral("in"));
  // Channel indexes count from zero: switching off 1 shows up at channels[1], while index 2 is
  // refused with an EngineException.
  ASSERT_FALSE(awaitVoid(qxrootApiAudioSetChannelEnabled(api(), 1, false)).failure);
  EXPECT_FALSE(awaitTask(qxrootApiAudioAudioDevice(api())).value->channels[1].enabled);
  EXPECT_TRUE(
      testing::holds<EngineException>(awaitVoid(qxrootApiAudioSetChannelEnabled(api(), 2, true)).failure));
  // This copy was read before channel 1 was switched off, so it carries the earlier channel
  // settings.
  ASSERT_FALSE(awaitVoid(qxrootApiAudioSetAudioDevice(api(), input)).failure);

  for (const AudioLevels& levels : firstItems(qxrootApiAudioLevelsCreateLevelsStream(api()), 3)) {
    ASSERT_EQ(levels.levels.size(), 2U);
    EXPECT_EQ(levels.extraLevels.size(), 2U);
  }
  for (const SignalData& frame : firstItems(qxrootApiSignalDataCreateSignalStream(api()), 3)) {
    EXPECT_GT(frame.normaliser.low, 0.0);
    EXPECT_GT(frame.normaliser.high, 0.0);
  }
}

// The handle gives its one reference back once; a leaked or doubly released engine object shows
// up under the leak checker and the address sanitizer.
TEST_F(WorldStreamsTest, ThePreviewStreamsItsLightsUntilCancelledAndTheHandleIsReleasedOnce) {
  // The light count given here decides the frame size: 5 lights mean 5 colors in every frame
  // checked below.
  std::shared_ptr<FixturePreview> preview =
      *awaitTask(qxrootApiFixturePreviewFixturePreviewCreate(api(), 5)).value;
  const EffectColorScheme scheme = qxrootApiEffectColorEffectColorSchemeCreate(api());
  ASSERT_FALSE(
      awaitVoid(qxrootApiFixturePreviewFixturePreviewSetColorScheme(api(), *preview, scheme)).failure);
  const EffectMix mix = qxrootApiEffectMixEffectMixCreate(api());
  ASSERT_FALSE(awaitVoid(qxrootApiFixturePreviewFixturePreviewRunEffectMix(api(), *preview, mix)).failure);
  const Effect effect = qxrootApiEffectEffectCreate(api());
  const auto ran = awaitVoid(qxrootApiFixturePreviewFixturePreviewRunEffect(api(), *preview, effect));
  ASSERT_FALSE(ran.failure) << failureMessage(ran.failure).toStdString();

  std::vector<LightData> frames;
  bool ended = false;
  StreamSubscription subscription =
      qxrootApiFixturePreviewFixturePreviewStream(api(), *preview)
          .listen(
              [&frames](LightData frame) { frames.push_back(std::move(frame)); },
              [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); },
              [&ended] { ended = true; });
  // Three frames show that the stream keeps running and does not just send one picture of the
  // current state.
  ASSERT_TRUE(testing::spinUntil([&frames] { return frames.size() >= 3; }));
  for (const LightData& frame : frames) {
    EXPECT_EQ(frame.colors.size(), 5U);
  }
  // Cancelling ends the stream quietly: no error, no end, no further frame.
  subscription.cancel();
  // Counted after the cancel. The wait keeps the event loop running for 50 ms, so a late frame
  // would still be appended and make the counts differ.
  const std::size_t delivered = frames.size();
  QTest::qWait(50);
  EXPECT_EQ(frames.size(), delivered);
  EXPECT_FALSE(ended);
  // Deleting the preview in the engine and disposing the handle are separate steps; the delete
  // needs the handle, so it comes first.
  ASSERT_FALSE(awaitVoid(qxrootApiFixturePreviewFixturePreviewDelete(api(), *preview)).failure);
  preview->dispose();
  preview->dispose();
  // Nothing is awaited here: a disposed handle makes the call itself throw, before a task is
  // returned.
  EXPECT_THROW(qxrootApiFixturePreviewFixturePreviewSetColorScheme(api(), *preview, scheme),
               DisposedHandleError);
  EXPECT_THROW(qxrootApiFixturePreviewFixturePreviewStream(api(), *preview), DisposedHandleError);

  // Dropped without dispose: its release hook gives the reference back.
  std::shared_ptr<FixturePreview> dropped =
      *awaitTask(qxrootApiFixturePreviewFixturePreviewCreate(api(), 1)).value;
  ASSERT_TRUE(dropped);
  dropped.reset();
}

TEST_F(WorldStreamsTest, ASourceThatDoesNotCompileFailsRunEffectWithItsEffectError) {
  std::shared_ptr<FixturePreview> preview =
      *awaitTask(qxrootApiFixturePreviewFixturePreviewCreate(api(), 2)).value;
  // Only the source is replaced, so a failure can be put down to the text that does not parse.
  const Effect broken =
      qxrootApiEffectEffectCreate(api()).copyWith({.source = QStringLiteral("fn render( {")});
  const auto ran = awaitVoid(qxrootApiFixturePreviewFixturePreviewRunEffect(api(), *preview, broken));
  ASSERT_TRUE(testing::holds<EffectError>(ran.failure)) << failureMessage(ran.failure).toStdString();
  // The failure is an exception_ptr, so it has to be rethrown before its case can be read. The as
  // call gives null for any other case of EffectError.
  try {
    std::rethrow_exception(ran.failure);
  } catch (const EffectError& error) {
    EXPECT_NE(error.as<EffectError_CompileError>(), nullptr);
  }
  preview->dispose();
}

}  // namespace
}  // namespace glowmere::engine
