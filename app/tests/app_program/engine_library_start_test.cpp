#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "scratch_directory.h"

namespace glowmere {
namespace {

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
  EXPECT_EQ(hoistwarden::testing::RunProgram(
                "/usr/bin/env", {"QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR=" FAKE_LUMEN_BARE_DIR,
                                 "XDG_STATE_HOME=" + state.string(), GLOWMERE_APP_PROGRAM}),
            1);

  const std::string log = AllText(state);
  EXPECT_NE(log.find("The engine library could not be started"), std::string::npos) << log;
  EXPECT_NE(log.find("undefined symbol: qxb_get_lumen_content_hash"), std::string::npos) << log;
  EXPECT_EQ(log.find("has not been initialised"), std::string::npos) << log;
}

}  // namespace
}  // namespace glowmere
