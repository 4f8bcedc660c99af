/*
 * Tests opening a program file by path when links and special files must be turned away. One test
 * builds a small tree with an example of each kind and compares the errno returned; the other
 * reads through the descriptor that was handed back.
 */
#include "platform/executable_file_calls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_directory.h"

namespace hoistwarden::platform {
namespace {

// Root opens the caller's program by a path the caller chose: no link in any component may redirect
// it, and nothing but a regular file may be opened at all.
TEST(OpenRegularFileNoFollow, OpensOnlyARegularFileReachedWithoutLinks) {
  testing::ScratchDirectory scratch;
  const std::filesystem::path real = scratch.path() / "real";
  std::filesystem::create_directory(real);
  std::ofstream(real / "program") << "bytes";
  std::filesystem::create_directory_symlink(real, scratch.path() / "linked");
  // Both links lead to the acceptable regular file, so a refusal can come only from the link
  // itself.
  std::filesystem::create_symlink(real / "program", real / "program-link");
  // A plain blocking open of a fifo for reading would wait for a writer, so this row would hang if
  // the call opened it that way.
  ASSERT_EQ(::mkfifo((real / "fifo").c_str(), 0600), 0);

  struct Row {
    const char* name;
    std::string path;
    int error;
  };
  const Row rows[] = {
      {"regular file", (real / "program").string(), 0},
      {"link as the last component", (real / "program-link").string(), ELOOP},
      {"link in a directory component", (scratch.path() / "linked" / "program").string(), ELOOP},
      {"fifo", (real / "fifo").string(), EINVAL},
      {"character device", "/dev/null", EINVAL},
      {"directory", real.string(), EINVAL},
      {"missing", (real / "absent").string(), ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OwnedHandle opened;
    EXPECT_EQ(OpenRegularFileNoFollow(row.path, opened), row.error);
    // A descriptor must come back exactly when the error is 0, so a refused file leaves nothing
    // open.
    EXPECT_EQ(opened.get() >= 0, row.error == 0);
  }
}

TEST(OpenRegularFileNoFollow, ReadsTheFileItChecked) {
  testing::ScratchDirectory scratch;
  std::ofstream(scratch / "program") << "bytes";
  OwnedHandle opened;
  ASSERT_EQ(OpenRegularFileNoFollow(scratch / "program", opened), 0);
  // The buffer holds 8 bytes and the file 5, so a count of 5 shows that reading starts at the
  // beginning and reaches the end.
  char buffer[8] = {};
  EXPECT_EQ(::read(opened.get(), buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "bytes");
}

}  // namespace
}  // namespace hoistwarden::platform
