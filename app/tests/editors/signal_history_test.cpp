/*
 * Follows signal items on their way to the graph shaders: applyItem stores an item and schedules a
 * frame, the frame starts a decode of the pixel bytes, the finished decode binds its image to the
 * shaders, and the next frame tells the listeners. DrivenHistory supplies frames and decodes that
 * the tests run by hand, so each stage can be checked before the next one happens. The last test
 * runs the same path on the stream of a simulated engine.
 */
#include "editors/signal_history.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "bridge/simulated_world_fixture.h"
#include "editors/editors_test_support.h"
#include "eventually.h"

namespace glowmere {
namespace {

using engine::Binding;
using engine::EqBindingOption;
using testing::bands;
using testing::DrivenHistory;
using testing::signalItem;

// The newest pixel of a series in a decode's bytes.
std::array<int, 4> newestIn(const QByteArray& pixels, std::size_t series) {
  // The newest sample is the last 4-byte pixel of its series, so series 0 has it at kSeriesBytes -
  // 4 and each later series one kSeriesBytes further on.
  const auto at = static_cast<qsizetype>((series + 1) * SignalTexture::kSeriesBytes - 4);
  // The bytes are plain char, which may be signed, so without the cast to an unsigned type 255
  // could read as -1.
  return {static_cast<std::uint8_t>(pixels[at]), static_cast<std::uint8_t>(pixels[at + 1]),
          static_cast<std::uint8_t>(pixels[at + 2]), static_cast<std::uint8_t>(pixels[at + 3])};
}

TEST(SignalHistoryTest, BothFetchesGiveNoneUntilTheFirstDecodeIsBound) {
  DrivenHistory driven;
  SignalHistoryState state(driven.engine, driven.seams());
  QSignalSpy ready(&state, &SignalHistoryState::becameReady);
  const Binding low = Binding::eqLow(EqBindingOption::instant);
  EXPECT_EQ(state.getSignalGraphShader({250, 35}), nullptr);

  state.applyItem(signalItem(bands(10, 10, 10, 10)));
  // The frame only starts the decode. Until that completes there is no image to bind, so both
  // fetches still give null.
  driven.frames.runFrame();
  ASSERT_TRUE(driven.decodes.running());
  EXPECT_EQ(state.getSignalGraphShader({250, 35}), nullptr);
  EXPECT_EQ(state.getEqGraphShader(low, EqBindingOption::instant, {434, 239}), nullptr);

  // Created after the first frame has run, so it counts only what follows the decode.
  QSignalSpy notified(&state.notifier(), &RepaintNotifier::changed);
  // Completing the decode makes the state ready and emits becameReady at once, while the repaint
  // notice waits for a frame.
  driven.decodes.complete();
  EXPECT_TRUE(state.ready());
  EXPECT_EQ(ready.count(), 1);
  EXPECT_NE(state.getSignalGraphShader({250, 35}), nullptr);
  EXPECT_NE(state.getEqGraphShader(low, EqBindingOption::instant, {434, 239}), nullptr);
  EXPECT_EQ(notified.count(), 0) << "listeners hear of the image at the next frame";
  driven.frames.runFrame();
  EXPECT_EQ(notified.count(), 1);
  // The first item alone leaves the counter at 0.
  EXPECT_EQ(state.sampleCounter(), 0);
}

TEST(SignalHistoryTest, FetchesSetTheSizeAndTheBandOfTheBinding) {
  DrivenHistory driven;
  SignalHistoryState state(driven.engine, driven.seams());
  state.applyItem(signalItem(bands(10, 10, 10, 10)));
  driven.settle();
  ASSERT_TRUE(state.ready());

  const auto graph = state.getSignalGraphShader({250, 35});
  // The first two values are the size asked for, so a caller with another size gets other uniforms
  // over the same image.
  EXPECT_EQ(graph->uniforms(), (std::vector<float>{250, 35, 1024, 6, 7, 8}));
  EXPECT_EQ(graph->asset().path, QStringLiteral(":/shaders/signal_graph.frag"));

  struct Row {
    const char* name;
    Binding binding;
    EqBindingOption option;
    float band;
  };
  // The band comes from the binding and the option from the separate argument. Beat and lows name
  // no band of their own and read band 3, the same as eqLow.
  const Row rows[] = {
      {"eqHigh", Binding::eqHigh(EqBindingOption::instant), EqBindingOption::instant, 0},
      {"eqMidHigh", Binding::eqMidHigh(EqBindingOption::average1), EqBindingOption::average1, 1},
      {"eqMidLow", Binding::eqMidLow(EqBindingOption::average4), EqBindingOption::average4, 2},
      {"eqLow", Binding::eqLow(EqBindingOption::average5), EqBindingOption::average5, 3},
      {"beat", Binding::beat(), EqBindingOption::average2, 3},
      {"lows", Binding::lows(), EqBindingOption::average3, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The plot of a 500 x 300 editor.
    const auto eq = state.getEqGraphShader(row.binding, row.option, {500 - 66, 300 - 61});
    EXPECT_EQ(eq->uniforms(),
              (std::vector<float>{434, 239, 1024, row.band, static_cast<float>(row.option), 8}));
    EXPECT_EQ(eq->asset().path, QStringLiteral(":/shaders/eq_graph.frag"));
    // QImage's cacheKey identifies the image data, so equal keys mean a shared image and not a
    // second one with the same pixels.
    EXPECT_EQ(eq->image().cacheKey(), graph->image().cacheKey()) << "one image bound to all seven";
  }
}

TEST(SignalHistoryTest, TwoItemsInOneFrameShiftTwiceAndDecodeOnce) {
  DrivenHistory driven;
  SignalHistoryState state(driven.engine, driven.seams());
  state.applyItem(signalItem(bands(100, 0, 0, 0), true));
  state.applyItem(signalItem(bands(50, 0, 0, 0)));
  EXPECT_EQ(driven.frames.scheduled(), 1);
  driven.frames.runFrame();

  EXPECT_EQ(driven.decodes.started(), 1);
  // Read before settle() below, while the decode that owns these bytes is still running.
  const QByteArray& pixels = driven.decodes.runningPixels();
  // Levels are scaled from 0-100 to 0-255 and rounded: 50 gives 127.5, stored as 128. This is the
  // second item, which shows that the first has moved one place back.
  EXPECT_EQ(newestIn(pixels, SignalTexture::kLevelSeries), (std::array<int, 4>{128, 0, 0, 0}));
  EXPECT_EQ(newestIn(pixels, SignalTexture::kBeatSeries), (std::array<int, 4>{0, 0, 0, 0}));
  // Eight bytes before the end of the beat series is the pixel before the newest, where the first
  // item's beat now lies.
  const auto beforeNewest = static_cast<qsizetype>(SignalTexture::kBeatSeries * SignalTexture::kSeriesBytes +
                                                   SignalTexture::kSeriesBytes - 8);
  EXPECT_EQ(pixels[beforeNewest], 1) << "the first item's beat, one frame left";
  driven.settle();
  EXPECT_EQ(driven.decodes.started(), 1);
}

TEST(SignalHistoryTest, AnItemDuringADecodeIsShownByTheNextDecode) {
  DrivenHistory driven;
  SignalHistoryState state(driven.engine, driven.seams());
  state.applyItem(signalItem(bands(10, 0, 0, 0)));
  driven.frames.runFrame();
  ASSERT_TRUE(driven.decodes.running());

  state.applyItem(signalItem(bands(100, 0, 0, 0)));
  // The frame runs but finds a decode in progress, so the new item stays in the history without
  // starting another.
  driven.frames.runFrame();
  EXPECT_EQ(driven.decodes.started(), 1) << "no second decode while one runs";

  driven.decodes.complete();
  EXPECT_EQ(driven.decodes.started(), 1);
  // Completion alone starts nothing. The waiting item is picked up by this frame.
  driven.frames.runFrame();
  ASSERT_EQ(driven.decodes.started(), 2);
  // 255 is the second item's level of 100. The first item's level of 10 would have given about 26.
  EXPECT_EQ(newestIn(driven.decodes.runningPixels(), SignalTexture::kLevelSeries)[0], 255);
}

TEST(SignalHistoryTest, AHolderDisposedDuringADecodeBindsNothing) {
  DrivenHistory driven;
  auto state = std::make_unique<SignalHistoryState>(driven.engine, driven.seams());
  state->applyItem(signalItem(bands(10, 0, 0, 0)));
  driven.settle();
  // The shared pointer keeps the shader alive after the state is destroyed, so its image can still
  // be compared at the end.
  const std::shared_ptr<ShaderInstance> graph = state->getSignalGraphShader({250, 35});
  const qint64 bound = graph->image().cacheKey();

  state->applyItem(signalItem(bands(90, 0, 0, 0)));
  driven.frames.runFrame();
  ASSERT_TRUE(driven.decodes.running());
  // Destroyed while the decode runs. The completion that follows must neither bind its image nor
  // schedule a frame.
  state.reset();
  driven.decodes.complete();
  EXPECT_EQ(graph->image().cacheKey(), bound);
  EXPECT_EQ(driven.frames.scheduled(), 0);
}

TEST(SignalHistoryTest, OfFindsTheNearestHolderOrNone) {
  DrivenHistory driven;
  QWidget lone;
  EXPECT_EQ(SignalHistory::of(&lone), nullptr);
  // Made without a parent and handed to the holder, from which of() then finds the state by
  // starting at the child.
  auto* child = new QWidget;
  SignalHistory holder(child, driven.engine, driven.seams());
  EXPECT_EQ(SignalHistory::of(child), &holder.state());
}

TEST(SignalHistoryTest, WithoutItsShadersTheHistoryNeverOpensTheStream) {
  testing::MockCurvesEngine engine;
  // Set before the state is built, because gmock needs an expectation in place before the calls it
  // covers, and the constructor might already open the stream.
  EXPECT_CALL(engine, qxrootApiSignalDataCreateSignalStream()).Times(0);
  testing::ManualFrames frames;
  // The folder does not exist, so the shaders cannot load. An item applied in this condition is
  // dropped without scheduling a frame.
  SignalHistoryState state(engine, {.frames = &frames, .shaderFolder = QStringLiteral(":/nowhere")});
  state.applyItem(signalItem(bands(10, 0, 0, 0)));
  EXPECT_EQ(frames.scheduled(), 0) << "no item is taken before the shaders exist";
  EXPECT_FALSE(state.ready());
}

class SignalHistoryStandInTest : public engine::testing::SimulatedWorldTest {};

TEST_F(SignalHistoryStandInTest, TheEngineSignalStreamMakesTheHistoryReady) {
  SignalHistoryState state(api());
  QSignalSpy notified(&state.notifier(), &RepaintNotifier::changed);
  // Two notices are needed because the first item leaves the sample counter at 0, and the check
  // below wants it above 0.
  ASSERT_TRUE(glowmere::testing::eventually([&] { return notified.count() >= 2; }));
  EXPECT_TRUE(state.ready());
  EXPECT_GT(state.sampleCounter(), 0);
  EXPECT_NE(state.getSignalGraphShader({250, 35}), nullptr);
}

}  // namespace
}  // namespace glowmere
