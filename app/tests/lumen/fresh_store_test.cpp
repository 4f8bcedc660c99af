/*
 * Checks whether the engine reports release notes as due, and whether a restart changes what an
 * existing store holds. The fixture clears LUMEN_EMPTY_STORE before the base set-up; each test
 * then initializes the engine itself and uses restart() to shut it down and start it again on the
 * same store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

#include <set>

#include "lumen/stand_in_fixture.h"
#include "src/lumen/api/app_releases.h"
#include "src/lumen/api/effect.h"
#include "src/lumen/api/effect_color.h"
#include "src/lumen/api/effect_mix.h"
#include "src/lumen/api/initialize.h"

// What the stand-in's store holds when it is created:
// no release notes, since a first install updated nothing.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;

class FreshStoreTest : public testing::StandInTest {
 protected:
  void SetUp() override {
    qunsetenv("LUMEN_EMPTY_STORE");
    StandInTest::SetUp();
  }
  // The environment belongs to the whole process, so the variable is set again for tests that run
  // later in the same binary.
  void TearDown() override {
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    qputenv("LUMEN_EMPTY_STORE", "1");
    StandInTest::TearDown();
  }

  void restart() {
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }
  std::vector<EffectItem> effects() { return *awaitTask(api().qxrootApiEffectEffectList()).value; }
  std::vector<EffectColorScheme> schemes() {
    return *awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll()).value;
  }
  std::vector<EffectMixItem> mixes() { return *awaitTask(api().qxrootApiEffectMixEffectMixList()).value; }
  bool releaseDue() { return *awaitTask(api().qxrootApiAppReleasesIsNewRelease()).value; }
};

TEST_F(FreshStoreTest, AFirstInstallHasNoReleaseNotesDue) {
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  EXPECT_FALSE(releaseDue());
  restart();
  EXPECT_FALSE(releaseDue());
}

TEST_F(FreshStoreTest, AStoreMadeByAnEarlierEngineIsLeftAsItIs) {
  qputenv("LUMEN_EMPTY_STORE", "1");
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  // With the variable cleared, the second start runs under the same setting as a first install.
  // Lists that are still empty therefore show that an existing store is not filled afterwards.
  qunsetenv("LUMEN_EMPTY_STORE");
  restart();
  EXPECT_TRUE(schemes().empty());
  EXPECT_TRUE(effects().empty());
  EXPECT_TRUE(mixes().empty());
  EXPECT_TRUE(releaseDue());
}

}  // namespace
}  // namespace glowmere::engine
