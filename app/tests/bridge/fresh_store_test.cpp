/*
 * Starts the engine on a new store and reads back, through the bridge's own calls, what that start
 * put there. The fixture prepares only the environment, so a test starts the engine itself and the
 * teardown stops it. LUMEN_EMPTY_STORE chooses between the two cases: unset, a new store receives
 * the starter content; set, it stays empty. The variable belongs to the whole process, so it has
 * to be changed before the start it is meant to affect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

#include <set>

#include "bridge/api/app_releases.h"
#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix.h"
#include "bridge/api/initialize.h"
#include "bridge/stand_in_fixture.h"

// What the stand-in's store holds when it is created: a small library to start from, made once,
// and no release notes, since a first install updated nothing.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;

class FreshStoreTest : public testing::StandInTest {
 protected:
  void SetUp() override {
    // Must happen before the test body starts the engine, since the start is what fills the store.
    qunsetenv("LUMEN_EMPTY_STORE");
    StandInTest::SetUp();
  }
  void TearDown() override {
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    // Puts the switch back for whatever runs next in this process.
    qputenv("LUMEN_EMPTY_STORE", "1");
    StandInTest::TearDown();
  }

  // The fixture is not set up again here, so the second start meets the store that the first one
  // made.
  void restart() {
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }
  // These readers dereference the answer unchecked, so they need a started engine and a call that
  // succeeds.
  std::vector<EffectItem> effects() { return *awaitTask(api().qxrootApiEffectEffectList()).value; }
  std::vector<EffectColorScheme> schemes() {
    return *awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll()).value;
  }
  std::vector<EffectMixItem> mixes() { return *awaitTask(api().qxrootApiEffectMixEffectMixList()).value; }
  bool releaseDue() { return *awaitTask(api().qxrootApiAppReleasesIsNewRelease()).value; }
};

TEST_F(FreshStoreTest, ANewStoreHoldsSchemesBothKindsOfEffectAndAMixOfThem) {
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  EXPECT_GE(schemes().size(), 2U);

  std::set<EffectRuntime> runtimes;
  QSet<QString> libraryIds;
  for (const EffectItem& item : effects()) {
    EXPECT_TRUE(item.flag) << item.name.toStdString() << " does not compile";
    runtimes.insert(awaitTask(api().qxrootApiEffectEffectRead(item.id)).value->runtime());
    libraryIds.insert(item.id);
  }
  // Comparing sets asks for at least one effect of each runtime, however many effects there are.
  EXPECT_EQ(runtimes, (std::set<EffectRuntime>{EffectRuntime::wgsl, EffectRuntime::javascript}));

  const std::vector<EffectMixItem> mixItems = mixes();
  ASSERT_EQ(mixItems.size(), 1U);
  const EffectMix mix = *awaitTask(api().qxrootApiEffectMixEffectMixRead(mixItems.front().id)).value;
  QSet<QString> embeddedFrom;
  for (const Layer& layer : mix.layers()) {
    ASSERT_TRUE(layer.effect().has_value()) << layer.name().toStdString();
    // An effect without an origin counts as an empty string rather than being passed over, so it
    // can show up as a difference below.
    embeddedFrom.insert(layer.effect()->embeddedFrom().value_or(QString()));
  }
  // Equality works both ways: a layer's effect must stem from the library, and a library effect
  // that no layer uses fails too.
  EXPECT_EQ(embeddedFrom, libraryIds);
}

TEST_F(FreshStoreTest, TheStarterLibraryIsMadeOnlyWithTheStore) {
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  const std::size_t schemeCount = schemes().size();
  const std::size_t effectCount = effects().size();
  ASSERT_FALSE(mixes().empty());
  // Without this deletion an unchanged mix count could not tell a kept store from one that was
  // filled again.
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixDeleteById(mixes().front().id)).failure);

  restart();
  EXPECT_EQ(schemes().size(), schemeCount);
  EXPECT_EQ(effects().size(), effectCount);
  EXPECT_TRUE(mixes().empty()) << "a deleted starter mix came back";
}

TEST_F(FreshStoreTest, AFirstInstallHasNoReleaseNotesDue) {
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  EXPECT_FALSE(releaseDue());
  restart();
  EXPECT_FALSE(releaseDue());
}

TEST_F(FreshStoreTest, AStoreMadeByAnEarlierEngineIsLeftAsItIs) {
  // The first start makes a store without starter content, which stands for the older one. The
  // variable is then cleared, so that the second start leaves the store empty because it already
  // exists and not because of the switch.
  qputenv("LUMEN_EMPTY_STORE", "1");
  ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  qunsetenv("LUMEN_EMPTY_STORE");
  restart();
  EXPECT_TRUE(schemes().empty());
  EXPECT_TRUE(effects().empty());
  EXPECT_TRUE(mixes().empty());
  EXPECT_TRUE(releaseDue());
}

}  // namespace
}  // namespace glowmere::engine
