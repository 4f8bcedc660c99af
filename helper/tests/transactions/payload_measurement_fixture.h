#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/file_system_calls.h"
#include "transactions/file_identity.h"
#include "transactions/payload_content_measurements.h"

namespace hoistwarden::testing {

// `file` as it is now, measured as holding the content whose digest is `sha256`.
inline transactions::MeasuredPayloadFile MeasuredNow(const std::filesystem::path& file,
                                                     const std::string& sha256) {
  const platform::FileHandle handle(platform::OwnedHandle(::open(file.c_str(), O_RDONLY | O_CLOEXEC)));
  platform::FileStatus status;
  EXPECT_EQ(platform::StatDescriptor(handle.descriptor(), status), 0) << file;
  return {transactions::QueryFileIdentityRejectingLinks(handle), status.size, status.changeNanoseconds,
          sha256};
}

// Waits until the clock that stamps file changes has passed `file`'s last change, so that a change
// made afterwards shows in its change time.
inline void AwaitChangeTimeBehind(const std::filesystem::path& file) {
  platform::FileStatus status;
  const platform::FileHandle handle(platform::OwnedHandle(::open(file.c_str(), O_RDONLY | O_CLOEXEC)));
  ASSERT_EQ(platform::StatDescriptor(handle.descriptor(), status), 0) << file;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (platform::FileStampClockNanoseconds() <= status.changeNanoseconds) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file clock did not move";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace hoistwarden::testing
