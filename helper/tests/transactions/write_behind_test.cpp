/*
 * Drives the write-behind helper over a growing file and over a pipe, to show when it starts a
 * write-back and that a failed start is reported.
 */
#include "transactions/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_content_calls.h"
#include "platform/owned_handle.h"
#include "scratch_directory.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::uint64_t kStep = WriteBehind::kStepBytes;

TEST(WriteBehindTest, StartsTheWriteBackOfAGrowingFileAndOfItsRest) {
  testing::ScratchDirectory scratch;
  const platform::OwnedHandle file(::open((scratch / "grown").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  ASSERT_TRUE(file.valid());
  WriteBehind writeBehind(file.get());
  // Slightly over a quarter step, so four chunks overshoot a step boundary instead of landing on
  // it.
  const std::string chunk(kStep / 4 + 1, 'w');
  std::uint64_t written = 0;
  while (written < 3 * kStep) {
    ASSERT_EQ(platform::WriteAllAt(file.get(), written, chunk), 0);
    written += chunk.size();
    ASSERT_TRUE(writeBehind.advance(written)) << written;
  }
  EXPECT_TRUE(writeBehind.finish(written));
  // Finishing again at the same length must succeed as well.
  EXPECT_TRUE(writeBehind.finish(written));
}

// A pipe has no write-back to start: the failure reaches the caller, once a start is due, instead of
// passing for a start.
TEST(WriteBehindTest, ReportsAWriteBackThatCannotStart) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const platform::OwnedHandle readEnd(ends[0]);
  const platform::OwnedHandle writeEnd(ends[1]);
  WriteBehind writeBehind(writeEnd.get());
  EXPECT_TRUE(writeBehind.advance(kStep - 1));
  EXPECT_FALSE(writeBehind.advance(kStep));
  // One byte left over is enough to need a start, which a pipe refuses. With a length of zero
  // nothing is due, so the next call succeeds.
  EXPECT_FALSE(writeBehind.finish(1));
  EXPECT_TRUE(writeBehind.finish(0));
}

}  // namespace
}  // namespace hoistwarden::transactions
