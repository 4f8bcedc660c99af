/*
 * Runs effects and mixes on preview objects and compares the exact colours of the rendered frames.
 * Tests render by frame number, without waiting for a timer, except the streaming test, where
 * frames arrive through a callback and are counted under a lock. A script that cannot start is
 * handed back as an error by the call that runs it; what goes wrong later reaches the error sink,
 * which a small collector records. A script that keeps failing is parked after its third failed
 * frame, and the tests pin down what is shown before, during and after that.
 */
#include "engine/fixture_preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/effect_messages.h"

namespace lumen {
namespace {

using namespace std::chrono_literals;

// The reports of the effects a preview runs, kept for the test.
class Reports {
 public:
  // The returned function keeps a pointer to this object, so the collector must outlive every
  // preview that may still report to it.
  EffectErrorSink sink() {
    return [this](const EffectError& error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(error);
    };
  }
  std::vector<EffectError> all() {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  // Works on the copy from all(), which takes the lock and gives it back. Holding the lock here as
  // well would deadlock, as the mutex is not recursive.
  std::vector<EffectErrorKind> kinds() {
    std::vector<EffectErrorKind> kinds;
    for (const EffectError& error : all()) {
      kinds.push_back(error.kind);
    }
    return kinds;
  }

 private:
  // Guards the list, since a report may arrive on a different thread from the one reading it.
  std::mutex mutex_;
  std::vector<EffectError> errors_;
};

// A preview of `lights` lights whose reports go to `reports`, parking an effect after three failed
// frames; released at the end of the test. Its frame budget is far above the engine's, so a busy
// machine cannot drop a frame of a test that is not about the budget; the budget test makes its own.
class PreviewTest : public ::testing::Test {
 protected:
  FixturePreviewObject* makePreview(std::uint32_t lights, std::chrono::milliseconds interval = 16ms) {
    FixturePreviewObject::Settings settings{interval, 500ms, ScriptLimits{1s, 3}, reports.sink()};
    previews_.push_back(FixturePreviewObject::create(lights, settings));
    return previews_.back();
  }

  // Runs even when an assertion ends the test early, and comes before the fixture's members are
  // destroyed, so the previews are released while the collector still exists.
  void TearDown() override {
    for (FixturePreviewObject* preview : previews_) {
      preview->release();
    }
  }

  Reports reports;

 private:
  std::vector<FixturePreviewObject*> previews_;
};

// Each script gets the same id, which the tests expect in their errors. Parking is therefore told
// apart by the source and not by the id.
Effect script(std::string source, std::vector<EffectParameter> parameters = {}) {
  return Effect{
      "fx", std::nullopt, "Script", EffectRuntime::javascript, std::move(source), std::move(parameters)};
}

// Red and blue follow the parameter and green follows the light's position, so one frame shows
// both whether the parameter arrived and whether each light got its own index.
constexpr const char* kLevelScript =
    "function render(light, lightCount, time) {\n"
    "  var level = params.level;\n"
    "  return [level, light / lightCount, 1 - level];\n"
    "}\n";

TEST_F(PreviewTest, IsDarkUntilAnEffectRunsAndRendersExactlyItsLights) {
  FixturePreviewObject* preview = makePreview(7);
  EXPECT_EQ(preview->render(0), std::vector<RgbColor>(7));
  ASSERT_FALSE(preview->runEffect(script(kLevelScript, {FloatParameter{"level", 1.0F, 0.0F, 1.0F}})));
  for (std::uint64_t frame : {1U, 2U, 500U}) {
    const std::vector<RgbColor> colors = preview->render(frame);
    ASSERT_EQ(colors.size(), 7U);
    EXPECT_EQ(colors[0], (RgbColor{255, 0, 0}));
    // Light 6 of 7 has green 6 / 7 = 0.857, times 255 is 218.6, rounded to 219.
    EXPECT_EQ(colors[6], (RgbColor{255, 219, 0}));
  }
  EXPECT_TRUE(reports.all().empty());
}

TEST_F(PreviewTest, AScriptsColoursFollowItsParameterWhenItChanges) {
  FixturePreviewObject* preview = makePreview(4);
  ASSERT_FALSE(preview->runEffect(script(kLevelScript, {FloatParameter{"level", 0.2F, 0.0F, 1.0F}})));
  // A level of 0.2 gives red 0.2 * 255 = 51 and blue 0.8 * 255 = 204; at 0.8 the two swap.
  EXPECT_EQ(preview->render(0).front(), (RgbColor{51, 0, 204}));
  ASSERT_FALSE(preview->runEffect(script(kLevelScript, {FloatParameter{"level", 0.8F, 0.0F, 1.0F}})));
  EXPECT_EQ(preview->render(1).front(), (RgbColor{204, 0, 51}));
}

TEST_F(PreviewTest, AScriptReadsEveryKindOfParameterTheSchemeAndTheSignal) {
  const EffectColorScheme dusk{
      "s", "Dusk", {{ColorRole::primary, {0, 0, 255}}, {ColorRole::wash, {255, 0, 0}}}};
  // The tint and the palette's second colour are references, so the script must receive them
  // already resolved against the scheme: wash to red and primary to blue.
  const std::vector<EffectParameter> parameters = {
      ColorParameter{"tint", ColorReference{ColorRole::wash, std::nullopt}},
      PaletteParameter{"pair", {RgbColor{0, 255, 0}, ColorReference{ColorRole::primary, std::nullopt}}},
      IntegerParameter{"steps", 4, 0, 10}, BooleanParameter{"on", true}};
  // Light 0 shows the tint, 1 the palette's second colour, 2 the scheme's primary colour, 3 the
  // integer and the boolean, 4 the signal: every value in range.
  const char* source =
      "function render(light) {\n"
      "  if (light == 0) return params.tint;\n"
      "  if (light == 1) return params.pair[1];\n"
      "  if (light == 2) return scheme.primary;\n"
      "  if (light == 3) return [params.steps / 10, params.on ? 1 : 0, 0];\n"
      "  var s = signal;\n"
      "  var inRange = [s.beat, s.downbeat, s.high, s.midHigh, s.midLow, s.low].every(function (v) {\n"
      "    return v >= 0 && v <= 1;\n"
      "  });\n"
      "  return [inRange ? 1 : 0, s.beat, 0];\n"
      "}\n";
  FixturePreviewObject* preview = makePreview(5);
  preview->setColorScheme(dusk);
  ASSERT_FALSE(preview->runEffect(script(source, parameters)));
  const std::vector<RgbColor> colors = preview->render(0);
  EXPECT_EQ(colors[0], (RgbColor{255, 0, 0}));
  EXPECT_EQ(colors[1], (RgbColor{0, 0, 255}));
  EXPECT_EQ(colors[2], (RgbColor{0, 0, 255}));
  // 4 steps out of 10 are 0.4, times 255 is 102; the boolean gives full green.
  EXPECT_EQ(colors[3], (RgbColor{102, 255, 0}));
  // The first frame falls on a beat.
  EXPECT_EQ(colors[4], (RgbColor{255, 255, 0}));

  // A new scheme reaches the references without the script starting again.
  preview->setColorScheme(EffectColorScheme{"s", "Noon", {{ColorRole::wash, {0, 255, 0}}}});
  EXPECT_EQ(preview->render(1)[0], (RgbColor{0, 255, 0}));
  // The second scheme has no primary colour, though lights 1 and 2 still read it; the empty list
  // shows that this raises no error.
  EXPECT_TRUE(reports.all().empty());
}

TEST_F(PreviewTest, AScriptThatCannotStartIsRefusedWithItsErrorAndWhatRanGoesOn) {
  struct Row {
    const char* name;
    const char* source;
    EffectErrorKind kind;
    std::vector<std::int32_t> lines;
  };
  // An unclosed bracket is placed on the line that opened it, not at the end of the text. A script
  // stopped for running too long has no line to name, and neither has one whose render function is
  // hidden inside another function, because that is found out only after the top level has run.
  const std::vector<Row> rows = {
      {"bracket never closed",
       "function render() {\n  return [1, 1, 1];\n",
       EffectErrorKind::compileError,
       {1}},
      {"syntax the engine refuses",
       "function render() {\n  return [1, 1, 1];\n}\nvar = 3;\n",
       EffectErrorKind::compileError,
       {4}},
      {"top level throws",
       "var x = null;\nx.y = 1;\nfunction render() { return [1, 1, 1]; }\n",
       EffectErrorKind::runtimeError,
       {2}},
      {"top level never ends",
       "for (;;) {}\nfunction render() { return [1, 1, 1]; }\n",
       EffectErrorKind::runtimeExceeded,
       {}},
      {"render defined out of reach",
       "(function () { function render() { return [1, 1, 1]; } })();\n",
       EffectErrorKind::compileError,
       {}},
      {"a WGSL script run as JavaScript",
       "// wave\nfn render(light: u32) -> vec3<f32> {\n  return vec3<f32>(1.0);\n}\n",
       EffectErrorKind::compileError,
       {2}},
  };
  FixturePreviewObject* preview = makePreview(2);
  ASSERT_FALSE(preview->runEffect(script(kLevelScript, {FloatParameter{"level", 1.0F, 0.0F, 1.0F}})));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<EffectError> refused = preview->runEffect(script(row.source));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, row.kind);
    EXPECT_EQ(refused->effectId, "fx");
    EXPECT_EQ(refused->lineNumbers, row.lines) << refused->message;
    // The earlier script shows red at light 0, while each refused source would show white if it
    // ran, so red proves that the earlier one is still in place.
    EXPECT_EQ(preview->render(1).front(), (RgbColor{255, 0, 0}));
  }
}

TEST_F(PreviewTest, AScriptOverItsBudgetIsDroppedFrameByFrameThenParkedWhileThePreviewRuns) {
  struct Row {
    const char* name;
    const char* source;
  };
  // The second row catches whatever is thrown inside its loop, so the stop must not be something a
  // script can catch. The third must end as exceeded too, not as an ordinary runtime error.
  const std::vector<Row> rows = {
      {"loop without end", "function render(light) {\n  while (true) {}\n}\n"},
      {"loop that swallows the stop",
       "function render(light) {\n  for (;;) { try { while (1); } catch (e) {} }\n}\n"},
      {"call that never returns", "function render(light) {\n  return render(light);\n}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the preview, which is released at the end of each round, so the sink stays
    // valid for as long as the preview uses it.
    Reports own;
    FixturePreviewObject* preview = FixturePreviewObject::create(
        4, FixturePreviewObject::Settings{16ms, 500ms, ScriptLimits{4ms, 3}, own.sink()});
    ASSERT_FALSE(preview->runEffect(script(row.source)));
    // Frames 0, 1 and 2 each fail and give one report, however many lights there are; the third
    // failure also parks the effect. Frames 3 and 4 then add nothing. The lights stay dark because
    // there has been no good frame to hold.
    for (std::uint64_t frame = 0; frame < 5; ++frame) {
      EXPECT_EQ(preview->render(frame), std::vector<RgbColor>(4));
    }
    EXPECT_EQ(own.kinds(), (std::vector<EffectErrorKind>{
                               EffectErrorKind::runtimeExceeded, EffectErrorKind::runtimeExceeded,
                               EffectErrorKind::runtimeExceeded, EffectErrorKind::effectParked}));
    preview->release();
  }
}

TEST_F(PreviewTest, AThrowingScriptReportsItsLineShowsItsLastGoodFrameAndIsParkedUntilItsSourceChanges) {
  const char* failing_later =
      "function render(light, lightCount, time) {\n"
      "  if (time > 0) {\n"
      "    throw new Error('bad light ' + light);\n"
      "  }\n"
      "  return [1, 1, 1];\n"
      "}\n";
  FixturePreviewObject* preview = makePreview(2, 10ms);
  ASSERT_FALSE(preview->runEffect(script(failing_later)));
  // Time is 0 at the first frame, so the script returns white once; this is the good frame that
  // the next failures fall back on.
  EXPECT_EQ(preview->render(0), std::vector<RgbColor>(2, RgbColor{255, 255, 255}));
  for (std::uint64_t frame = 1; frame <= 2; ++frame) {
    EXPECT_EQ(preview->render(frame), std::vector<RgbColor>(2, RgbColor{255, 255, 255}));
  }
  // Frame 3 is the third failure in a row: the effect is parked within this frame, and the held
  // white gives way to dark at once.
  EXPECT_EQ(preview->render(3), std::vector<RgbColor>(2));
  const std::vector<EffectError> errors = reports.all();
  ASSERT_EQ(errors.size(), 4U);
  for (std::size_t i = 0; i < 3; ++i) {
    // Only light 0 is named although there are two lights: the first light that throws ends the
    // frame.
    EXPECT_EQ(errors[i], (EffectError{EffectErrorKind::runtimeError, "fx", "Error: bad light 0", {3}}));
  }
  EXPECT_EQ(errors[3], (EffectError{EffectErrorKind::effectParked, "fx", {}, {}}));
  EXPECT_EQ(preview->render(4), std::vector<RgbColor>(2));
  // A parked script is not run, so the further frame brings no fifth report.
  EXPECT_EQ(reports.all().size(), 4U);

  // The same source stays parked; a changed one runs again.
  ASSERT_FALSE(preview->runEffect(script(failing_later)));
  EXPECT_EQ(preview->render(5), std::vector<RgbColor>(2));
  ASSERT_FALSE(preview->runEffect(script(std::string(failing_later) + "\n")));
  // White here means that time starts at 0 again for the new run, for with any time above 0 this
  // script would throw.
  EXPECT_EQ(preview->render(6), std::vector<RgbColor>(2, RgbColor{255, 255, 255}));
  EXPECT_EQ(reports.all().size(), 4U);
}

TEST_F(PreviewTest, AResultThatIsNoColourIsARuntimeError) {
  FixturePreviewObject* preview = makePreview(1);
  // A single number is a valid JavaScript result but no colour, so the failure is found after the
  // call has returned, and the error carries no line.
  ASSERT_FALSE(preview->runEffect(script("function render() {\n  return 0.5;\n}\n")));
  preview->render(0);
  // Stops the test before the first element is read from an empty list.
  ASSERT_FALSE(reports.all().empty());
  EXPECT_EQ(reports.all()[0],
            (EffectError{EffectErrorKind::runtimeError, "fx", std::string(messages::kBadRenderResult), {}}));
}

EffectMix mixOf(std::vector<Layer> layers) {
  return EffectMix{"mix", "Mix", std::move(layers), std::nullopt, std::nullopt};
}

// The colour is pasted into the script as JavaScript text, so it must be a whole array literal.
// The effect takes the layer's id in place of the shared one, so that a report tells which layer
// failed.
Layer constantLayer(const char* id, const char* color, Blend blend,
                    std::vector<LayerTransform> transforms = {}) {
  Effect effect = script(std::string("function render() { return ") + color + "; }\n");
  effect.id = id;
  return Layer{id, effect, std::move(transforms), blend};
}

// A transform whose curve stays at `level` whatever the signal, driving `target`.
LayerTransform flatTransform(double level, Target target) {
  // Both ends of the curve hold the same level, so linear interpolation between them gives that
  // level wherever the signal stands.
  const Interpolation linear{Interpolation::Kind::linear, 0, 0};
  return LayerTransform{Curve{{Key{0, level, linear}, Key{1, level, linear}}}, CurveParameters{},
                        Binding{Binding::Kind::beat, std::nullopt}, target};
}

TEST_F(PreviewTest, AMixBlendsItsLayersInOrderOnEachLight) {
  struct Row {
    const char* name;
    Blend blend;
    std::vector<LayerTransform> transforms;
    RgbColor expected;
  };
  // Below: (0.22, 0.41, 0.63); above: (0.34, 0.13, 0.56).
  const std::vector<Row> rows = {
      {"add", Blend::add, {}, RgbColor{143, 138, 255}},
      {"darken", Blend::darken, {}, RgbColor{56, 33, 143}},
      {"lighten", Blend::lighten, {}, RgbColor{87, 105, 161}},
      {"screen", Blend::screen, {}, RgbColor{124, 124, 213}},
      {"dodge", Blend::dodge, {}, RgbColor{85, 120, 255}},
      {"burn", Blend::burn, {}, RgbColor{0, 0, 87}},
      {"normal at half opacity", Blend::normal, {flatTransform(0.5, Target::opacity)}, RgbColor{71, 69, 152}},
      {"add at no brightness", Blend::add, {flatTransform(0.0, Target::brightness)}, RgbColor{56, 105, 161}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixturePreviewObject* preview = makePreview(3);
    preview->runEffectMix(mixOf({constantLayer("below", "[0.22, 0.41, 0.63]", Blend::normal),
                                 constantLayer("above", "[0.34, 0.13, 0.56]", row.blend, row.transforms)}));
    EXPECT_EQ(preview->render(0)[1], row.expected);
  }
  EXPECT_TRUE(reports.all().empty());
}

TEST_F(PreviewTest, AMixLayerThatCannotStartIsReportedAndShowsNothing) {
  FixturePreviewObject* preview = makePreview(1);
  Layer broken = constantLayer("broken", "[1, 1, 1]", Blend::add);
  // The brace is never closed, so this layer cannot start. Had it run, adding its white would have
  // turned the light fully white.
  broken.effect->source = "function render() {";
  preview->runEffectMix(mixOf({constantLayer("below", "[0.22, 0.41, 0.63]", Blend::normal), broken,
                               Layer{"empty", std::nullopt, {}, Blend::add}}));
  // The colour of the lowest layer alone: 0.22, 0.41 and 0.63 times 255, rounded. The layer
  // without an effect changes nothing and causes no report.
  EXPECT_EQ(preview->render(0)[0], (RgbColor{56, 105, 161}));
  ASSERT_EQ(reports.kinds(), std::vector<EffectErrorKind>{EffectErrorKind::compileError});
  EXPECT_EQ(reports.all()[0].effectId, "broken");
}

TEST_F(PreviewTest, AWgslEffectShowsAWaveOfItsOwnColoursOrTheSchemes) {
  // The source returns no colour at all, so the wave seen here is built from the parameters and
  // not from running the script.
  const Effect wgsl{
      "w",
      std::nullopt,
      "Wave",
      EffectRuntime::wgsl,
      "fn render() {}",
      {ColorParameter{"color", RgbColor{255, 0, 0}}, FloatParameter{"speed", 0.0F, 0.0F, 4.0F}}};
  FixturePreviewObject* preview = makePreview(8);
  ASSERT_FALSE(preview->runEffect(wgsl));
  const std::vector<RgbColor> still = preview->render(0);
  // At speed 0 the wave stands still, so frames 0 and 30 are equal, while lights 0 and 2 differ
  // because the wave runs along the lights.
  EXPECT_EQ(still, preview->render(30));
  for (const RgbColor& light : still) {
    EXPECT_EQ(light.g, 0);
    EXPECT_EQ(light.b, 0);
  }
  EXPECT_NE(still[0], still[2]);

  Effect plain = wgsl;
  // Without a colour parameter the wave takes the scheme's primary colour, blue here, which leaves
  // red and green at 0. With speed 1 it moves between frames 0 and 5.
  plain.parameters = {FloatParameter{"speed", 1.0F, 0.0F, 4.0F}};
  preview->setColorScheme(EffectColorScheme{"s", "Blue", {{ColorRole::primary, {0, 0, 255}}}});
  ASSERT_FALSE(preview->runEffect(plain));
  const std::vector<RgbColor> first = preview->render(0);
  EXPECT_NE(first, preview->render(5));
  for (const RgbColor& light : first) {
    EXPECT_EQ(light.r, 0);
    EXPECT_EQ(light.g, 0);
  }
}

TEST(FixturePreviewObject, ReferencesCountedFromManyThreadsLeaveTheHandlesOwn) {
  // create hands over one reference. The threads add and drop 4000 more in balanced pairs, so
  // exactly that one must remain; a lost update would leave another count or end the object too
  // early.
  FixturePreviewObject* preview = FixturePreviewObject::create(1, FixturePreviewObject::Settings{});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([preview] {
      for (int i = 0; i < 1000; ++i) {
        preview->retain();
        preview->release();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(preview->strongCount(), 1);
  preview->release();
}

TEST(FixturePreviewObject, TheStreamStopsWhenItsPortClosesAndDeleteEndsIt) {
  FixturePreviewObject* preview =
      FixturePreviewObject::create(3, FixturePreviewObject::Settings{1ms, 500ms, {}, {}});
  // The callbacks refer to these locals, so the stream must have ended before the test returns.
  std::mutex mutex;
  std::condition_variable changed;
  int frames = 0;
  bool port_open = true;
  std::atomic<int> ends{0};
  preview->stream(
      [&](const std::vector<RgbColor>& colors) {
        EXPECT_EQ(colors.size(), 3U);
        std::lock_guard lock(mutex);
        ++frames;
        changed.notify_all();
        // Returned while the lock is held, so the count and the answer for a frame belong
        // together.
        return port_open;
      },
      [&ends] { ++ends; });
  int closed_at = 0;
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return frames >= 3; }));
    port_open = false;
    // The frame that finds the port closed is the last one.
    closed_at = frames + 1;
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return frames >= closed_at; }));
  }
  preview->deleteObject();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(frames, closed_at);
  }
  // The stream has ended once, though both the closed port and the deletion could have ended it.
  EXPECT_EQ(ends.load(), 1);
  // On a deleted object the stream ends before the call returns, so its end is counted on the next
  // line without waiting.
  preview->stream([](const std::vector<RgbColor>&) { return true; }, [&ends] { ++ends; });
  EXPECT_EQ(ends.load(), 2);
  // Deleting the object does not give up the caller's reference, which still has to be released.
  preview->release();
}

}  // namespace
}  // namespace lumen
