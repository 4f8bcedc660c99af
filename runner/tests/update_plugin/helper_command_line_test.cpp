/*
 * Checks, as one table, the argument list built for the helper from install mode, helper path,
 * nonce and user id. The mode picks the pipe switch, and pkexec is put in front only for a
 * protected install by a user other than root.
 */
#include "update_plugin/helper_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glowmere::runner {
namespace {

constexpr const char* kHelper = "/opt/glowmere/hoistwarden";
const std::string kCommandLineNonce(43, 'N');
// Built from the nonce above, so it must stay below it: variables of one source are initialised in
// the order they are written.
const std::string kCommandLinePipe = "verna-lift-" + kCommandLineNonce;

TEST(HelperCommandLine, TheModeDecidesSwitchAndElevation) {
  struct Row {
    const char* name;
    InstallMode mode;
    // Decides only in protected mode, where 0 runs the helper directly and 1000 goes through
    // pkexec; a same-user install gives the same list for both.
    uid_t user;
    std::vector<std::string> argv;
  };
  const Row rows[] = {
      {"same-user",
       InstallMode::kSameUser,
       1000,
       {kHelper, "--portable-pipe", kCommandLinePipe, "--nonce", kCommandLineNonce}},
      {"same-user never elevates",
       InstallMode::kSameUser,
       0,
       {kHelper, "--portable-pipe", kCommandLinePipe, "--nonce", kCommandLineNonce}},
      {"protected as root",
       InstallMode::kProtected,
       0,
       {kHelper, "--pipe", kCommandLinePipe, "--nonce", kCommandLineNonce}},
      {"protected as a user: pkexec at its fixed path",
       InstallMode::kProtected,
       1000,
       {"/usr/bin/pkexec", kHelper, "--pipe", kCommandLinePipe, "--nonce", kCommandLineNonce}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BuildHelperCommandLine(row.mode, kHelper, kCommandLineNonce, row.user), row.argv);
  }
}

}  // namespace
}  // namespace glowmere::runner
