#include "editors/preview_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include "bridge/stand_in_fixture.h"
#include "editors/editors_test_support.h"
#include "eventually.h"

namespace glowmere {
namespace {

using namespace std::chrono_literals;
using engine::RgbColor;
using testing::eventually;

TEST(PreviewLightCountTest, OneLightPerTwentyLessOneAndAtLeastOne) {
  const struct {
    double width;
    // The count is the whole twenties in the width less one, with a floor of one: 419.9 holds 20
    // whole twenties and gives 19, while 420 holds 21 and gives 20. Width 0 would come to minus
    // one without the floor.
    std::uint32_t lights;
  } rows[] = {{0, 1}, {39, 1}, {40, 1}, {60, 2}, {400, 19}, {419.9, 19}, {420, 20}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width);
    EXPECT_EQ(previewLightCount(row.width), row.lights);
  }
}

TEST(LightStripTextureTest, FillsRowFiveAndReusesItsBuffer) {
  LightStripTexture texture;
  const std::vector<RgbColor> lights = {{1, 2, 3}, {10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const QByteArray& first = texture.write(lights);
  // Five lights make rows of 5 pixels at 4 bytes each, and 10 such rows make 200 bytes.
  ASSERT_EQ(first.size(), 5 * 40);
  // Only the address is kept, to compare with the address after the second write. constData() does
  // not detach the array, so asking for it cannot itself move the bytes.
  const char* buffer = first.constData();
  const QImage image = LightStripTexture::decode(first, 5);
  ASSERT_EQ(image.size(), QSize(5, 10));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const QColor pixel = image.pixelColor(x, y);
      // Only row 5 carries the colours, fully opaque. The other nine rows must be zero in alpha
      // too.
      if (y == 5) {
        EXPECT_EQ(pixel, QColor(lights[x].r, lights[x].g, lights[x].b, 255));
      } else {
        EXPECT_EQ(pixel, QColor(0, 0, 0, 0));
      }
    }
  }
  // The same number of lights writes into the same bytes.
  EXPECT_EQ(texture.write({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}).constData(), buffer);
}

// A clock the test moves.
struct TestClock {
  std::chrono::microseconds at{1'000'000'000};
  // The returned function reads this object through its address, so the clock must stay in place
  // and outlive every strip that was given it.
  std::function<std::chrono::microseconds()> function() {
    return [this] { return at; };
  }
};

class PreviewFixtureTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    testing::holdGlDriver();
    StandInTest::SetUp();
  }
  void TearDown() override {
    // The window is the strip's parent, so this deletes the strip. It has to come first, because
    // the two waits below can only end once the strip has let go of its session.
    window_.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFixtureFixed::sessionsAlive() == 0; }, 10000));
    // The engine deletes a preview on its own thread, after the last session let go of it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return livePreviews() == 0; }, 10000)) << livePreviews();
    // The base teardown comes last because livePreviews() still calls the engine through api().
    StandInTest::TearDown();
  }

  // Asks the engine itself, so a preview that the widget has dropped but the engine has not yet
  // deleted still counts.
  std::int64_t livePreviews() { return api().wire().wire__qxroot__api__testing__live_preview_count(); }

  // Schemes made with different red values differ in their primary role, which is enough for
  // setParams to see an edit.
  engine::EffectColorScheme scheme(std::uint8_t red) {
    engine::EffectColorScheme made = api().qxrootApiEffectColorEffectColorSchemeCreate();
    auto roles = made.roles();
    roles[engine::ColorRole::primary] = RgbColor{red, 0, 0};
    return made.copyWith({.roles = roles});
  }

  // A strip in a window of its own, made and updated once.
  PreviewFixtureFixed* strip(PreviewFixtureParams params, double width) {
    window_ = std::make_unique<QWidget>();
    auto* made =
        new PreviewFixtureFixed(api(), std::move(params), width, {.now = clock_.function()}, window_.get());
    window_->resize(static_cast<int>(width) + 20, 60);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(QTest::qWaitFor([made] { return made->lightCount() != 0; }, 10000));
    return made;
  }

  // Declared before window_ and so destroyed after it, since the strip inside the window reads
  // this clock.
  TestClock clock_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(PreviewFixtureTest, FiveLightsGiveAFiveByTenImageAndUniformTwoOfFive) {
  PreviewFixtureFixed* made = strip({.effect = api().qxrootApiEffectEffectCreate()}, 120);
  EXPECT_EQ(made->lightCount(), 5u);
  // The light count can be there before the first image is, so the image needs its own wait.
  ASSERT_TRUE(eventually([&] { return !made->image().isNull(); }));
  EXPECT_EQ(made->image().size(), QSize(5, 10));
  ASSERT_TRUE(made->shader());
  // Uniforms 2 and 3 carry the image's width in lights and its height in rows: 120 / 20 - 1 = 5,
  // and 10.
  EXPECT_EQ(made->shader()->uniforms().at(2), 5.0f);
  EXPECT_EQ(made->shader()->uniforms().at(3), 10.0f);
  EXPECT_EQ(made->shader()->image().size(), QSize(5, 10));
}

TEST_F(PreviewFixtureTest, TheFirstEditGoesAtOnceAndOneThirtyMillisecondsLaterOnTheTimer) {
  PreviewFixtureFixed* made = strip({.colorScheme = scheme(1)}, 120);
  ASSERT_TRUE(eventually([&] { return made->updates() == 1; })) << made->updates();
  // 200 ms after the last update an edit goes out inside setParams itself: the count is read with
  // no event loop run in between.
  clock_.at += 200ms;
  made->setParams({.colorScheme = scheme(2)}, 120);
  EXPECT_EQ(made->updates(), 2);
  EXPECT_FALSE(made->timerPending());
  // Only 30 ms after the second update, the edit is held back and a timer is left pending. The
  // clock does not move again, so the third update comes from the timer running in real time.
  clock_.at += 30ms;
  made->setParams({.colorScheme = scheme(3)}, 120);
  EXPECT_EQ(made->updates(), 2);
  EXPECT_TRUE(made->timerPending());
  ASSERT_TRUE(eventually([&] { return made->updates() == 3; }, 5000)) << made->updates();
  EXPECT_FALSE(made->timerPending());
}

TEST_F(PreviewFixtureTest, ThreeEditsInsideTheWindowGiveOneTimerAndOneUpdate) {
  PreviewFixtureFixed* made = strip({.colorScheme = scheme(1)}, 120);
  ASSERT_TRUE(eventually([&] { return made->updates() == 1; })) << made->updates();
  // Kept in a variable because the end of the test sends this same scheme again, and another
  // scheme(4) call would create a new one.
  const engine::EffectColorScheme last = scheme(4);
  for (const engine::EffectColorScheme& edit : {scheme(2), scheme(3), last}) {
    // The edits fall 10, 20 and 30 ms after the first update, all too early to go at once, and
    // they share one timer.
    clock_.at += 10ms;
    made->setParams({.colorScheme = edit}, 120);
    EXPECT_TRUE(made->timerPending());
    EXPECT_EQ(made->updates(), 1);
  }
  ASSERT_TRUE(eventually([&] { return made->updates() == 2; }, 5000)) << made->updates();
  EXPECT_FALSE(made->timerPending());
  // The same values again send nothing.
  clock_.at += 200ms;
  // By now an edit would go at once, so the unchanged count is due to the equal values and not to
  // a delay.
  made->setParams({.colorScheme = last}, 120);
  EXPECT_EQ(made->updates(), 2);
}

TEST_F(PreviewFixtureTest, ANewEffectIdOrRuntimeMakesTheEnginePreviewAgain) {
  const engine::Effect effect = api().qxrootApiEffectEffectCreate();
  PreviewFixtureFixed* made = strip({.effect = effect}, 120);
  ASSERT_TRUE(eventually([&] { return made->updates() == 1; })) << made->updates();
  // The rows build on each other: the second effect replaces the one the first row left in the
  // strip.
  const struct {
    const char* name;
    engine::Effect effect;
  } rows[] = {
      {"runtime", effect.copyWith({.runtime = effect.runtime() == engine::EffectRuntime::wgsl
                                                  ? engine::EffectRuntime::javascript
                                                  : engine::EffectRuntime::wgsl})},
      {"id", api().qxrootApiEffectEffectCreate()},
  };
  // The count runs on across engine previews, so each row expects one more than the row before.
  int updates = made->updates();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    clock_.at += 200ms;
    made->setParams({.effect = row.effect}, 120);
    // No update goes to the old preview; the new one gets a full update once it exists.
    EXPECT_EQ(made->updates(), updates);
    ASSERT_TRUE(eventually([&] { return made->updates() == updates + 1; })) << made->updates();
    updates = made->updates();
    // The old preview may outlive the new one's first update for a moment, so the count is
    // awaited.
    ASSERT_TRUE(eventually([&] { return livePreviews() == 1; })) << livePreviews();
  }
}

TEST_F(PreviewFixtureTest, ACompileErrorReachesOnError) {
  std::vector<engine::EffectError> errors;
  const engine::Effect broken =
      api().qxrootApiEffectEffectCreate().copyWith({.source = QStringLiteral("fn render( {")});
  strip(
      {.effect = broken, .onError = [&errors](const engine::EffectError& error) { errors.push_back(error); }},
      120);
  ASSERT_TRUE(eventually([&] { return errors.size() == std::size_t{1}; })) << errors.size();
  EXPECT_NE(errors.front().as<engine::EffectError_CompileError>(), nullptr);
}

TEST_F(PreviewFixtureTest, RapidResizesLeaveOneEnginePreviewOfTheLastWidth) {
  window_ = std::make_unique<QWidget>();
  auto* preview =
      new PreviewFixture(api(), {.effect = api().qxrootApiEffectEffectCreate()}, {}, window_.get());
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The last width gives 200 / 20 - 1 = 9 lights, a count no other width in the list gives (4, 14,
  // 6, 20, 3, 12 and 24), so 9 can only come from the last resize. Processing events after each
  // step keeps the resizes from being handled as one.
  for (int width : {100, 300, 150, 420, 90, 260, 500, 200}) {
    preview->resize(width, 20);
    QCoreApplication::processEvents();
  }
  ASSERT_NE(preview->fixed(), nullptr);
  ASSERT_TRUE(eventually([&] { return preview->fixed()->lightCount() == previewLightCount(200); }))
      << preview->fixed()->lightCount();
  ASSERT_TRUE(eventually([&] { return livePreviews() == 1; })) << livePreviews();
}

TEST_F(PreviewFixtureTest, AStripGoneWhileItsPreviewIsMadeLeavesNoEnginePreview) {
  window_ = std::make_unique<QWidget>();
  new PreviewFixtureFixed(api(), {.effect = api().qxrootApiEffectEffectCreate()}, 120, {}, window_.get());
  // No event loop runs between the construction and this line, so the strip is gone before any
  // reply can reach it.
  window_.reset();
  ASSERT_TRUE(eventually([&] { return livePreviews() == 0; })) << livePreviews();
}

TEST_F(PreviewFixtureTest, AScreenshotShowsLitLightsAlongTheMiddleRow) {
  PreviewFixtureFixed* made = strip({.effect = api().qxrootApiEffectEffectCreate()}, 400);
  ASSERT_TRUE(eventually([&] { return made->painter() != nullptr; }));
  const auto litAlongTheMiddle = [made] {
    const QImage shot = made->painter()->grabFramebuffer();
    int lit = 0;
    for (int x = 0; x < shot.width(); ++x) {
      // Positions come from the shot's own size, which can differ from the widget's on a scaled
      // screen. A pixel is lit when its channels add up to more than 30 of 765.
      const QColor pixel = shot.pixelColor(x, shot.height() / 2);
      if (pixel.red() + pixel.green() + pixel.blue() > 30) ++lit;
    }
    return lit;
  };
  // A width of 400 gives 19 lights, so more than 19 lit pixels is more than one for each light.
  // Every poll grabs a new shot, since the lights may come on some frames later.
  ASSERT_TRUE(eventually([&] { return litAlongTheMiddle() > 19; }));
}

}  // namespace
}  // namespace glowmere
