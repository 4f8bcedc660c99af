/*
 * Gives tests a scratch directory together with an open handle on it, and a checker for journal
 * errors. Tests plant and inspect objects by path through the helpers, while the code under test
 * receives the handle.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "scratch_directory.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::testing {

// A scratch directory with a held handle on it, as the primitives' callers hold their pinned roots.
class PinnedScratchDirectory : public ::testing::Test {
 protected:
  PinnedScratchDirectory()
      : root_(platform::OwnedHandle(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
    EXPECT_TRUE(root_.valid());
  }

  // The argument must be relative: with std::filesystem an absolute right-hand side of "/"
  // replaces the scratch path instead of extending it.
  std::filesystem::path pathOf(std::string_view relative) const { return scratch_.path() / relative; }

  void writeFile(std::string_view relative, std::string_view content) const {
    std::filesystem::create_directories(pathOf(relative).parent_path());
    std::ofstream(pathOf(relative), std::ios::binary) << content;
  }

  std::string readFile(std::string_view relative) const {
    std::ifstream in(pathOf(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared before root_, so the directory exists when the constructor opens it and the handle is
  // closed before this member is destroyed.
  ScratchDirectory scratch_;
  platform::FileHandle root_;
};

struct ExpectedJournalError {
  std::string_view message;
  transactions::WindowsTransactionJournalErrorKind kind;
  int code = 0;
};

// Runs `action` and checks that it raised exactly the expected error.
template <typename Action>
void ExpectJournalError(Action&& action, const ExpectedJournalError& expected) {
  // An exception of another type is not caught here and leaves the function, so it cannot pass for
  // the expected error.
  try {
    action();
    ADD_FAILURE() << "no error raised; expected \"" << expected.message << "\"";
  } catch (const transactions::WindowsTransactionJournalError& error) {
    EXPECT_EQ(std::string(error.what()), expected.message);
    EXPECT_EQ(error.kind(), expected.kind);
    EXPECT_EQ(error.code(), expected.code);
  }
}

}  // namespace hoistwarden::testing
