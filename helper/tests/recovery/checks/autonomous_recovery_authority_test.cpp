/*
 * Exercises VerifyAutonomousRecoveryAuthority with a protected and a portable policy, then the
 * process-wide installed host check and QueryRecoveryCallerImagePath. Each authority test builds a
 * PersistentRecoveryContext and compares the error that comes out, since the error tells which
 * rule fired first. Parts that need root skip without it, and the same call is then repeated as a
 * ThrowawayUser to see the other side of the rule.
 */
#include "recovery/checks/autonomous_recovery_authority.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "error_message.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "throwaway_user.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using Error = WindowsPersistentRecoveryError;

trust::WindowsHelperPolicy ProtectedPolicy() {
  const std::string digest(64, 'e');
  return trust::WindowsHelperPolicy({"policy-1", "glowmere", "hoistwarden", "authenticodePublisher",
                                     "Brightfold Inc", "authenticodePublisher", "Brightfold Inc", digest},
                                    {"/srv/install"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                    {{"directoryReplace", "platformDirectory"}}, 1);
}

// A host policy check that accepts and counts its calls.
struct CountingCheck {
  int calls = 0;
  // The returned callable keeps a pointer to this object, so the object must outlive every copy of
  // it that can still be called.
  PortableRecoveryHostPolicyCheck check() {
    return [this](const trust::WindowsHelperPolicy&) { ++calls; };
  }
};

TEST(AutonomousRecoveryAuthorityTest, AProtectedHostMustBeRootAndItsImageTheTrustedHelper) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: the protected host runs as root";
  }
  const trust::WindowsHelperPolicy policy = ProtectedPolicy();
  const PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
  // Root passes the first rule; this test program is no signed helper, so trust refuses it.
  EXPECT_THROW(VerifyAutonomousRecoveryAuthority(context, {}), trust::WindowsHelperTrustError);

  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // The same context now gives a recovery error where root got a trust error, which shows that the
  // rule on the user is applied before the image is examined.
  EXPECT_EQ(
      user.run([&] { return ErrorMessage<Error>([&] { VerifyAutonomousRecoveryAuthority(context, {}); }); }),
      recovery_check_message::kProtectedNeedsLocalSystem);
}

TEST(AutonomousRecoveryAuthorityTest, APortableHostNeedsThePortableCheckAndNoElevation) {
  const trust::WindowsHelperPolicy policy = testing::PortablePolicy();
  const PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyAutonomousRecoveryAuthority(context, {}); }),
            recovery_check_message::kPortableHostAuthorityRejected);
  // What the check throws must reach the caller with its own type and text, not wrapped in a
  // recovery error.
  const auto refusing = [](const trust::WindowsHelperPolicy&) {
    throw std::runtime_error("not a host policy");
  };
  EXPECT_EQ(ErrorMessage<std::runtime_error>([&] { VerifyAutonomousRecoveryAuthority(context, refusing); }),
            "not a host policy");

  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: an elevated portable host is refused";
  }
  CountingCheck counting;
  // An elevated host gets the same message as a missing check, so only the call count below shows
  // that the check did run before the refusal.
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyAutonomousRecoveryAuthority(context, counting.check()); }),
            recovery_check_message::kPortableHostAuthorityRejected);
  EXPECT_EQ(counting.calls, 1);

  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  EXPECT_EQ(user.run([&] {
    return ErrorMessage<Error>([&] { VerifyAutonomousRecoveryAuthority(context, counting.check()); });
  }),
            testing::kNoError);
}

TEST(AutonomousRecoveryAuthorityTest, TheInstalledHostCheckIsTheDefault) {
  // The installed check is shared by the whole process, so this test relies on no earlier test
  // having left one behind.
  EXPECT_FALSE(InstalledPortableRecoveryHostPolicyCheck());
  CountingCheck counting;
  InstallPortableRecoveryHostPolicyCheck(counting.check());
  const trust::WindowsHelperPolicy policy = testing::PortablePolicy();
  const PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
  // The error text is ignored because it depends on the user running the test: root is refused
  // after the check has run. The count holds either way.
  ErrorMessage<Error>([&] { VerifyAutonomousRecoveryAuthority(context); });
  EXPECT_EQ(counting.calls, 1);
  // The installed callable points at the local `counting`, so it has to be taken out before the
  // test returns.
  InstallPortableRecoveryHostPolicyCheck({});
}

TEST(RecoveryCallerImagePathTest, IsTheProgramTheProcessRuns) {
  EXPECT_EQ(ErrorMessage<Error>([] { QueryRecoveryCallerImagePath(-1); }),
            recovery_check_message::kCallerProcessUnavailable);
  const int self = testing::OpenPidfd(::getpid());
  ASSERT_GE(self, 0);
  // The kernel's own link names the running program, so the expected path needs no constant tied
  // to the build.
  EXPECT_EQ(QueryRecoveryCallerImagePath(self), std::filesystem::read_symlink("/proc/self/exe").string());
  ::close(self);
}

}  // namespace
}  // namespace hoistwarden::recovery
