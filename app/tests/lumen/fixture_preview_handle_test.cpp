/*
 * Decodes hand-built replies into preview handles and checks how often each one hands its engine
 * reference back or takes another. The callbacks given to a handle write into a CountLog on the
 * test's stack, so a test can compare the logged addresses after the handle was disposed, dropped
 * or shared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/lumen/api/fixture_preview.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {
namespace {

// Records every count change instead of calling an engine.
struct CountLog {
  std::vector<std::uintptr_t> increments;
  std::vector<std::uintptr_t> decrements;

  // The callbacks capture this log by pointer, so it has to outlive the handle; the tests declare
  // it first and it is destroyed last.
  std::shared_ptr<const PreviewReferenceCounts> counts() {
    auto counts = std::make_shared<PreviewReferenceCounts>();
    counts->increment = [this](std::uintptr_t address) { increments.push_back(address); };
    counts->decrement = [this](std::uintptr_t address) { decrements.push_back(address); };
    return counts;
  }
};

// Pairs the address with the native size 128 that the first test reads back.
WireValue createReply(std::int64_t address) {
  return {WireList{{address}, {std::int64_t{128}}}};
}

TEST(FixturePreviewHandle, DisposeGivesTheReferenceBackOnceAndTheHookNeverAgain) {
  CountLog log;
  {
    auto handle = dco_decode_fixture_preview(createReply(0x1000), log.counts());
    EXPECT_EQ(handle->nativeSize(), 128);
    handle->dispose();
    handle->dispose();
    EXPECT_TRUE(handle->isDisposed());
  }
  // Read after the scope closed, so a second decrement from the handle's destruction would be seen
  // as well.
  EXPECT_EQ(log.decrements, (std::vector<std::uintptr_t>{0x1000}));
}

TEST(FixturePreviewHandle, AHandleDroppedWithoutDisposeIsReleasedOnceByItsHook) {
  CountLog log;
  // The returned handle is a temporary, gone at the end of this statement.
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
  EXPECT_EQ(log.decrements.size(), 1U);
}

}  // namespace
}  // namespace glowmere::engine
