#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/scenario_processes.h"
#include "private_display.h"
#include "scratch_directory.h"

namespace glowmere {
namespace {

using hoistwarden::e2e::Clock;
using hoistwarden::e2e::ProcessEnd;

// Far inside the preloaded lookup's ten minutes, and generous for a sanitized start on a busy machine.
constexpr auto kStartLimit = std::chrono::minutes(3);
constexpr auto kExitLimit = std::chrono::minutes(2);

// How the exit is asked for once the start-up update check waits on the lookup: by `signal` (SIGTERM as
// a session's end sends it, SIGINT as a terminal's interrupt), with the runner amid `script` or done.
struct ExitRow {
  const char* name;
  const char* script;
  int signal;
  std::vector<std::string> lines;
};

class HangingLookupExitTest : public ::testing::TestWithParam<ExitRow> {};

// The update check at start looks up a host that never answers. An exit asked for then, while the
// script runner waits on that check or after the script ended, ends the process cleanly and long
// before the lookup would answer: the lookup is left behind, and nothing resumes the runner's wait.
TEST_P(HangingLookupExitTest, EndsCleanlyBeforeTheLookupAnswers) {
  const testing::PrivateDisplay display;
  const hoistwarden::testing::ScratchDirectory scratch;
  const std::filesystem::path home = scratch.path() / "home";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(scratch.path() / "data");
  const std::filesystem::path script = scratch.path() / "script.txt";
  std::ofstream(script) << GetParam().script;
  const std::filesystem::path started = scratch.path() / "lookup-started";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  hoistwarden::e2e::ChildReaper reaper;
  hoistwarden::e2e::Program app(
      reaper,
      {{GLOWMERE_APP_PROGRAM, "--ui-script", script.string(), "--release-index",
        "http://lookup-hangs.invalid/app-archive.json"},
       std::nullopt,
       {{"QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR", LUMEN_LIBRARY_DIR},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_DATA_HOME", (home / "share").string()},
        {"LUMEN_DATA_DIR", (scratch.path() / "data").string()},
        {"LD_PRELOAD", HANGING_HOST_LOOKUP_LIBRARY},
        {"HANGING_LOOKUP_STARTED", started.string()},
        // The preloaded resolver comes before the sanitizer's runtime.
        {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0"}},
       true});

  std::vector<std::string> lines;
  const std::optional<std::string> homeShown = app.readLine(Clock::now() + kStartLimit);
  ASSERT_EQ(homeShown, "await-home ok");
  lines.push_back(*homeShown);
  ASSERT_TRUE(hoistwarden::e2e::WaitFor([&] { return std::filesystem::exists(started); },
                                        Clock::now() + kStartLimit));
  ::kill(app.pid(), GetParam().signal);
  while (const std::optional<std::string> line = app.readLine(Clock::now() + kExitLimit)) {
    lines.push_back(*line);
  }
  const std::optional<ProcessEnd> end = app.awaitEnd(Clock::now() + kExitLimit);
  ASSERT_TRUE(end) << "still running " << std::chrono::duration_cast<std::chrono::seconds>(kExitLimit).count()
                   << " s after the exit request";
  EXPECT_EQ(*end, ProcessEnd::Exited(0));
  EXPECT_EQ(lines, GetParam().lines);
}

std::string ExitRowName(const ::testing::TestParamInfo<ExitRow>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(
    Rows, HangingLookupExitTest,
    ::testing::Values(ExitRow{"TermWhileTheRunnerAwaitsTheCheck",
                              "await-home\nawait-startup\n",
                              SIGTERM,
                              {"await-home ok"}},
                      ExitRow{"InterruptAfterTheScript", "await-home\n", SIGINT, {"await-home ok"}}),
    ExitRowName);

}  // namespace
}  // namespace glowmere
