/*
 * Checks which caller may ask for a recovery. VerifyRecoveryCallerIdentity begins with the process
 * held in the context and goes on to the program it runs, while RecoveryCallerSignerAllowed
 * compares a program's identity with the application signer in the policy. That signer is a
 * publisher name in the protected policy and a file digest in the portable one.
 */
#include "recovery/recovery_caller_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "portable_record_samples.h"
#include "recovery/persistent_recovery_check_messages.h"
#include "recovery/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

namespace message = recovery_check_message;
using testing::ErrorMessage;
using Error = WindowsPersistentRecoveryError;

trust::WindowsHelperPolicy ProtectedPolicy(std::string signer = "Brightfold Inc") {
  const std::string digest(64, 'e');
  return trust::WindowsHelperPolicy({"policy-1", "glowmere", "hoistwarden", "authenticodePublisher",
                                     std::move(signer), "authenticodePublisher", "Brightfold Inc", digest},
                                    {"/srv/install"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                    {{"directoryReplace", "platformDirectory"}}, 1);
}

trust::RetainedExecutableIdentity Identity(bool trusted, std::string signer, std::string sha256) {
  trust::RetainedExecutableIdentity identity;
  identity.authenticodeTrusted = trusted;
  identity.signerName = std::move(signer);
  identity.sha256 = std::move(sha256);
  return identity;
}

TEST(RecoveryCallerIdentityTest, TheSignerMustBeThePolicysApplicationSigner) {
  const trust::WindowsHelperPolicy protectedPolicy = ProtectedPolicy();
  const trust::WindowsHelperPolicy portablePolicy = testing::PortablePolicy();
  const std::string appDigest = testing::kPortableApplicationDigest;
  // The policy is held by reference, so both policies have to be declared before the rows and
  // outlive them.
  struct Row {
    const char* name;
    const trust::WindowsHelperPolicy& policy;
    trust::RetainedExecutableIdentity identity;
    bool allowed;
  };
  // The protected rows all carry the digest that the portable policy accepts, yet a wrong
  // publisher is still refused. The name has to match exactly: another case or one added full stop
  // is enough to fail. The untrusted rows keep the matching value, so their refusal comes from the
  // trust flag alone.
  const std::vector<Row> rows = {
      {"protected, the publisher", protectedPolicy, Identity(true, "Brightfold Inc", appDigest), true},
      {"protected, untrusted", protectedPolicy, Identity(false, "Brightfold Inc", appDigest), false},
      {"protected, another case", protectedPolicy, Identity(true, "brightfold inc", appDigest), false},
      {"protected, a longer name", protectedPolicy, Identity(true, "Brightfold Inc.", appDigest), false},
      {"portable, the digest", portablePolicy, Identity(true, "", appDigest), true},
      {"portable, untrusted", portablePolicy, Identity(false, "", appDigest), false},
      {"portable, another digest", portablePolicy, Identity(true, "", std::string(64, 'c')), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RecoveryCallerSignerAllowed(row.identity, row.policy), row.allowed);
  }
}

TEST(RecoveryCallerIdentityTest, RefusesAMissingCallerAndOneRunningAnUnsignedProgram) {
  const trust::WindowsHelperPolicy policy = ProtectedPolicy();
  const PersistentRecoveryContext withoutCaller(policy);
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerIdentity(withoutCaller); }),
            message::kCallerProcessInvalid);

  // The test process acts as the caller. Its pidfd is valid, so the check gets past the
  // missing-process case and refuses the unsigned test program instead.
  const int self = testing::OpenPidfd(::getpid());
  ASSERT_GE(self, 0);
  const PersistentRecoveryContext unsignedCaller(policy, self);
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerIdentity(unsignedCaller); }),
            message::kCallerIdentityRejected);
  ::close(self);
}

}  // namespace
}  // namespace hoistwarden::recovery
