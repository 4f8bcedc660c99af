/*
 * Takes LumenLib through its one-time init against a fake engine library that counts what is
 * handed to it. Init finds the library through the folder variable, compares content hashes, and
 * only then hands over the posting function and the api. The tests check that a failure at any
 * step they provoke leaves api() refusing calls. The fake's counters are shared by the process, so
 * tests that read them begin with a fresh state.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTemporaryDir>

#include "bridge/bridge_test_support.h"
#include "bridge/external_library.h"
#include "bridge/lumen_lib.h"
#include "lumen_content_hash.h"

namespace glowmere::engine {
namespace {

using testing::awaitVoid;
using testing::failureMessage;
using testing::holds;
using testing::LibraryDirScope;

testing::Awaited<int> runInit(LumenLib& lib) {
  return awaitVoid(lib.init());
}

TEST(LumenLibInit, WiresTheLibraryOnceAndRefusesASecondInit) {
  FakeLumenState& fake = testing::freshFakeState();
  LibraryDirScope scope(FAKE_LUMEN_DIR);
  LumenLib lib;
  ASSERT_FALSE(runInit(lib).failure);
  EXPECT_EQ(fake.posting_handovers, 1);
  EXPECT_NE(fake.post, nullptr);
  EXPECT_EQ(fake.api_handovers, 1);
  EXPECT_LE(fake.shutdown_requests, 1);

  const auto second = runInit(lib);
  EXPECT_TRUE(holds<StateError>(second.failure));
  EXPECT_EQ(failureMessage(second.failure), messages::initTwice());
  // The count has not moved, so the second init was refused before it reached the library again.
  EXPECT_EQ(fake.posting_handovers, 1);
  EXPECT_NO_THROW(lib.api());
}

TEST(LumenLibInit, RefusesAMismatchedLibraryBeforeAnyHandOverAndStaysUninitialised) {
  FakeLumenState& fake = testing::freshFakeState();
  // One off from the hash built into the bridge is enough, since the two must be equal.
  fake.content_hash = ::lumen::kLumenContentHash + 1;
  LibraryDirScope scope(FAKE_LUMEN_DIR);
  LumenLib lib;

  const auto mismatch = runInit(lib);
  EXPECT_TRUE(holds<StateError>(mismatch.failure));
  EXPECT_EQ(failureMessage(mismatch.failure),
            messages::contentHashMismatch(::lumen::kLumenContentHash, ::lumen::kLumenContentHash + 1));
  // All three counters at zero show that the hash is compared before the library is given anything
  // it could call back into.
  EXPECT_EQ(fake.posting_handovers, 0);
  EXPECT_EQ(fake.api_handovers, 0);
  EXPECT_EQ(fake.shutdown_requests, 0);
  try {
    lib.api();
    FAIL() << "a call before a successful init must fail";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), messages::notInitialised());
  }

  // The same object is used again on purpose, as a new one could not show that the failed init
  // left nothing behind.
  fake.content_hash = ::lumen::kLumenContentHash;
  EXPECT_FALSE(runInit(lib).failure) << "a failed init leaves the state empty, so init may run again";
}

TEST(LumenLibInit, AMissingRuntimeExportFailsWithTheHintAndTheLibrary) {
  // This library opens but lacks the hash export, so init fails at looking up that symbol and not
  // at loading.
  LibraryDirScope scope(FAKE_LUMEN_BARE_DIR);
  LumenLib lib;
  const auto result = runInit(lib);
  ASSERT_TRUE(holds<ArgumentError>(result.failure));
  const QStringList lines = failureMessage(result.failure).split(QLatin1Char('\n'));
  // The first line names the missing symbol and the last one the library that was opened, with the
  // hint between them.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("qxb_get_lumen_content_hash"))) << lines[0].toStdString();
  EXPECT_EQ(lines[2], QStringLiteral("Library: by open(" FAKE_LUMEN_BARE_DIR "/liblumen_lib.so)"));
  EXPECT_THROW(lib.api(), StateError);
}

TEST(LumenLibInit, ALibraryThatCannotBeFoundFailsWithTheSystemLoadingError) {
  // RTLD_NOLOAD loads nothing and only asks whether the library is already in the process. If it
  // is, opening the plain name would succeed and the failure tested here could not occur.
  if (dlopen(kLumenLibraryFileName, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    GTEST_SKIP() << "an engine library loaded earlier in this process answers to the plain name";
  }
  QTemporaryDir empty;
  // An empty folder makes the search fall back to the plain name, which is then left to the
  // system's loader.
  LibraryDirScope scope(empty.path().toLocal8Bit().constData());
  LumenLib lib;
  EXPECT_TRUE(holds<LibraryError>(runInit(lib).failure));
  EXPECT_THROW(lib.api(), StateError);
}

}  // namespace
}  // namespace glowmere::engine
