#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "child_process.h"
#include "scratch_directory.h"

namespace glowmere {
namespace {

// Sets an environment variable for the scope of one test and puts back what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = ::getenv(name)) {
      before_ = before;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// Everything written below `folder`, file after file.
std::string AllText(const std::filesystem::path& folder) {
  std::string text;
  if (!std::filesystem::is_directory(folder)) {
    return text;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return text;
}

// The application on an engine library that exports nothing: the first thing it asks the library
// is the build-match value, which fails the start. Any engine call made before the library is
// started would fail with the not-initialised error instead, or reach the library first.
TEST(EngineLibraryStartTest, TheFirstEngineCallIsTheLibrarysStartAndAFailedStartIsLoggedAndExitsWithOne) {
  const hoistwarden::testing::ScratchDirectory scratch;
  const std::filesystem::path state = scratch.path() / "state";
  const ScopedVariable library("QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR", FAKE_LUMEN_BARE_DIR);
  const ScopedVariable logs("XDG_STATE_HOME", state.string());

  EXPECT_EQ(hoistwarden::testing::RunProgram(GLOWMERE_APP_PROGRAM, {}), 1);

  const std::string log = AllText(state);
  EXPECT_NE(log.find("The engine library could not be started"), std::string::npos) << log;
  EXPECT_NE(log.find("undefined symbol: qxb_get_lumen_content_hash"), std::string::npos) << log;
  EXPECT_EQ(log.find("has not been initialised"), std::string::npos) << log;
}

}  // namespace
}  // namespace glowmere
