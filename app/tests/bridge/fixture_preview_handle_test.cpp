/*
 * Checks the reference counting behind a preview handle: decoding a reply takes over one
 * reference, sharing adds one, and disposing or destroying the handle gives the decoded one back a
 * single time. The first tests record the count changes in a log, the later ones read the counters
 * of the scripted engine, including after the bridge that supplied the counts has gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bridge/api/fixture_preview.h"
#include "bridge/dco_decode.h"
#include "bridge/fake_engine_fixture.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {
namespace {

// Records every count change instead of calling an engine.
struct CountLog {
  std::vector<std::uintptr_t> increments;
  std::vector<std::uintptr_t> decrements;

  // The callbacks hold a pointer to this log, so the log must outlive the handles decoded with it;
  // the tests declare it first.
  std::shared_ptr<const PreviewReferenceCounts> counts() {
    auto counts = std::make_shared<PreviewReferenceCounts>();
    counts->increment = [this](std::uintptr_t address) { increments.push_back(address); };
    counts->decrement = [this](std::uintptr_t address) { decrements.push_back(address); };
    return counts;
  }
};

// A create reply holds the address followed by the native size, 128 here.
WireValue createReply(std::int64_t address) {
  return {WireList{{address}, {std::int64_t{128}}}};
}

TEST(FixturePreviewHandle, DisposeGivesTheReferenceBackOnceAndTheHookNeverAgain) {
  CountLog log;
  {
    auto handle = dco_decode_fixture_preview(createReply(0x1000), log.counts());
    EXPECT_EQ(handle->nativeSize(), 128);
    handle->dispose();
    // Neither this second call nor the destructor at the end of the block may release again, which
    // is why one decrement is expected below.
    handle->dispose();
    EXPECT_TRUE(handle->isDisposed());
  }
  EXPECT_EQ(log.decrements, (std::vector<std::uintptr_t>{0x1000}));
}

TEST(FixturePreviewHandle, AHandleDroppedWithoutDisposeIsReleasedOnceByItsHook) {
  CountLog log;
  // The returned handle is a temporary that dies at the end of this statement, so its release is
  // already logged on the next line.
  dco_decode_fixture_preview(createReply(0x2000), log.counts());
  EXPECT_EQ(log.decrements, (std::vector<std::uintptr_t>{0x2000}));
  EXPECT_TRUE(log.increments.empty());
}

TEST(FixturePreviewHandle, EveryShareAddsOneReferenceAndADisposedHandleFailsBeforeCounting) {
  CountLog log;
  auto handle = dco_decode_fixture_preview(createReply(0x3000), log.counts());
  EXPECT_EQ(handle->shareWithEngine(), 0x3000U);
  EXPECT_EQ(handle->shareWithEngine(), 0x3000U);
  EXPECT_EQ(log.increments.size(), 2U);

  handle->dispose();
  EXPECT_THROW(handle->shareWithEngine(), DisposedHandleError);
  EXPECT_EQ(log.increments.size(), 2U);
  // Two shares added two references, but disposing gives back just the one that came with the
  // reply.
  EXPECT_EQ(log.decrements.size(), 1U);
}

// Over the scripted engine, which has the two count functions, set_color_scheme and delete, but
// neither the allocator of a colour scheme nor the other preview operations.
class PreviewOverFakeEngine : public testing::FakeEngineTest {};

TEST_F(PreviewOverFakeEngine, ACallThatFailsBeforeReachingTheEngineLeavesTheCountUnchanged) {
  auto handle = dco_decode_fixture_preview(createReply(0x4000), api().previewReferenceCounts());
  struct Row {
    const char* name;
    std::function<void()> call;
    int increments;  // after the row
  };
  const EffectColorScheme scheme(QStringLiteral("scheme"), QStringLiteral("Scheme"), {});
  const EffectMix mix(QStringLiteral("mix"), QStringLiteral("Mix"), {}, std::nullopt, std::nullopt);
  const std::vector<Row> rows = {
      {"encoding the scheme fails",
       [&] { (void)api().qxrootApiFixturePreviewFixturePreviewSetColorScheme(*handle, scheme); }, 0},
      {"the entry point is missing",
       [&] { (void)api().qxrootApiFixturePreviewFixturePreviewRunEffectMix(*handle, mix); }, 0},
      {"a call that reaches the engine adds one",
       [&] { (void)api().qxrootApiFixturePreviewFixturePreviewDelete(*handle); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The expected count is a running total, and 0 also marks a row that must throw. Rows that
    // fail therefore have to stand before the first one that reaches the engine.
    if (row.increments == 0) {
      EXPECT_THROW(row.call(), LibraryError);
    } else {
      row.call();
      EXPECT_EQ(fake().preview_handle, 0x4000U);
    }
    EXPECT_EQ(fake().preview_increments, row.increments);
  }
  handle->dispose();
  // Just the handle's own reference is given back here; the one added for the delete call is not.
  EXPECT_EQ(fake().preview_decrements, 1);
}

TEST_F(PreviewOverFakeEngine, AHandleGivesItsReferenceBackThroughItsOwnEngineAfterThatBridgeIsGone) {
  std::shared_ptr<FixturePreview> handle;
  {
    LumenLib other;
    testing::LibraryDirScope scope(FAKE_LUMEN_DIR);
    ASSERT_FALSE(testing::awaitVoid(other.init()).failure);
    // The two bridges have separate count objects, so the handle below is bound to those of other.
    EXPECT_NE(other.api().previewReferenceCounts(), api().previewReferenceCounts());
    handle = dco_decode_fixture_preview(createReply(0x5000), other.api().previewReferenceCounts());
  }
  // By now other has been destroyed, so the release has to work through the counts the handle was
  // decoded with.
  handle.reset();
  EXPECT_EQ(fake().preview_decrements, 1);
}

}  // namespace
}  // namespace glowmere::engine
