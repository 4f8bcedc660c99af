// The fake helper keeps the helper's command line rules for its pipe modes, so the plugin meets the
// same exit codes it will meet from the helper.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/helper_outcome_table.h"
#include "support/fake_helper_site.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

namespace glowmere::runner {
namespace {

// An exit status has 8 bits here: the helper's codes above 255 arrive cut to their low byte.
namespace exit_code = hoistwarden::core::helper_exit_code;
constexpr int kBadArguments = exit_code::kBadArguments;
constexpr int kNotConnected = exit_code::kPipeNotConnected & 0xFF;
constexpr int kElevationRequired = exit_code::kElevationRule & 0xFF;

const std::string kNonce(43, 'N');
const std::string kPipe = "verna-lift-" + kNonce;

std::optional<int> RunHelper(const testing::FakeHelperSite& site, std::vector<std::string> arguments,
                             std::optional<testing::ThrowawayUser> user = std::nullopt) {
  arguments.insert(arguments.begin(), site.helperPath());
  testing::ProgramRun helper(arguments, user);
  return helper.awaitExit();
}

TEST(FakeHelperModes, ACommandLineOfNoPipeModeExits160) {
  testing::ScratchFolder scratch;
  const testing::FakeHelperSite site(scratch.path());
  const std::vector<std::string> rows[] = {
      {},
      {"--pipe", kPipe, "--nonce"},
      {"--Pipe", kPipe, "--nonce", kNonce},
      {"--pipe", kPipe, "--Nonce", kNonce},
      {"--portable-pipe", kPipe, "--nonce", kNonce, "extra"},
      {"--portable-pipe", kPipe, "--nonce", std::string(42, 'N')},
      {"--portable-pipe", kPipe, "--nonce", std::string(42, 'N') + "\xe9"},
  };
  for (const std::vector<std::string>& row : rows) {
    SCOPED_TRACE(row.empty() ? "no arguments" : row.front() + " ... " + row.back());
    EXPECT_EQ(RunHelper(site, row), kBadArguments);
  }
}

TEST(FakeHelperModes, APipeNobodyServesEndsInTheNotConnectedCode) {
  testing::ScratchFolder scratch;
  const testing::FakeHelperSite site(scratch.path());
  testing::FakeHelperScript script;
  script.connectTimeoutMs = 100;
  site.setScript(script);
  EXPECT_EQ(RunHelper(site, {"--portable-pipe", kPipe, "--nonce", kNonce}), kNotConnected);
}

TEST(FakeHelperModes, TheProtectedModeRefusesAUserWhoIsNotRoot) {
  const std::optional<testing::ThrowawayUser> user = testing::FindThrowawayUser();
  if (::geteuid() == 0 && !user) GTEST_SKIP() << "no free user id for a throwaway user";
  testing::ScratchFolder scratch;
  const testing::FakeHelperSite site(scratch.path());
  if (user) scratch.giveTo(user->uid, user->gid);
  // Refused before the nonce is looked at.
  EXPECT_EQ(RunHelper(site, {"--pipe", kPipe, "--nonce", "short"}, user), kElevationRequired);
}

}  // namespace
}  // namespace glowmere::runner
