#if HOISTWARDEN_TEST_ROOTS

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "signing_world.h"

namespace glowmere {
namespace {

using hoistwarden::testing::ReadText;

struct SignerRow {
  const char* name;
  bool signCopy;
  int exitStatus;
  std::string output;
};

// A copy of the probe, signed by the test publisher or left unsigned, names its own signer as the
// application does; the helper compares that name with the one it reads from the caller's executable.
TEST(RunningExecutableSignerTest, NamesTheTrustedSignerOfItsOwnExecutableOrFailsAsTheCallersIdentity) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << hoistwarden::testing::kNeedsRootMessage;
  }
  const hoistwarden::testing::SigningWorld world;
  ASSERT_TRUE(world.ready());
  const SignerRow rows[] = {
      {"signed", true, 0, hoistwarden::testing::kPublisher},
      {"unsigned", false, 1,
       "callerIdentityUnavailable: The running application carries no trusted code signature."},
  };
  for (const SignerRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path program = world.systemRoot() / (std::string("probe-") + row.name);
    const std::filesystem::path output = world.systemRoot() / (std::string("signer-") + row.name);
    if (row.signCopy) {
      ASSERT_TRUE(world.sign(RUNNING_EXECUTABLE_SIGNER_PROBE, program.string()));
    } else {
      std::filesystem::copy_file(RUNNING_EXECUTABLE_SIGNER_PROBE, program);
    }
    ::chmod(program.c_str(), 0755);
    EXPECT_EQ(hoistwarden::testing::RunProgram(program.string(), {output.string()}), row.exitStatus);
    EXPECT_EQ(ReadText(output), row.output);
  }
}

}  // namespace
}  // namespace glowmere

#endif
