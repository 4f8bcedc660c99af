#include "engine/whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/effect_messages.h"
#include "engine/engine_failure.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

// A folder of its own below the system's temporary folder, removed afterwards.
class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("whole-file-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path folder_;
};

// Only a regular file within the limit is read; a FIFO is refused at once instead of waiting for
// a writer, and a device that never ends is refused before anything is read from it.
TEST_F(WholeFileTest, ReadsOnlyARegularFileWithinTheLimit) {
  const std::string fifo = (folder_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "zeros");
  struct Row {
    const char* name;
    std::string path;
    std::size_t limit;
    std::string expected;  // the content, or the failure's message
    bool fails;
  };
  const std::vector<Row> rows = {
      {"a small file", write("small", std::string("a\0b", 3)), 3, std::string("a\0b", 3), false},
      {"an empty file", write("empty", ""), 3, "", false},
      {"a file over the limit", write("large", "abcd"), 3, messages::cannotReadFile(messages::largerThan(3)),
       true},
      {"a FIFO", fifo, 3, messages::cannotReadFile(messages::kNotARegularFile), true},
      {"a link to an endless device", (folder_ / "zeros").string(), 3,
       messages::cannotReadFile(messages::kNotARegularFile), true},
      {"a folder", folder_.string(), 3, messages::cannotReadFile(messages::kNotARegularFile), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.fails) {
      EXPECT_EQ(readWholeFile(row.path, row.limit), row.expected);
      continue;
    }
    try {
      readWholeFile(row.path, row.limit);
      ADD_FAILURE() << "read without failing";
    } catch (const EngineFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), row.expected);
    }
  }
}

}  // namespace
}  // namespace lumen
