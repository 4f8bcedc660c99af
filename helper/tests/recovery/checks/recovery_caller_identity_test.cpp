/*
 * Pins down which process may act as the recovery caller, from the bare signer comparison up to
 * matching a caller with a transaction record. The signer rule runs on identities built by hand,
 * while the two verifying functions get this test process itself as the live caller, passed as a
 * pidfd. A protected policy that names a publisher and a portable one that names a digest take
 * turns, because the rule and the refusal differ between them. Refusals are compared by message,
 * so being turned away for another reason fails too.
 */
#include "recovery/checks/recovery_caller_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using Error = WindowsPersistentRecoveryError;

// Differs from the helper digest of 'a's and the wrong digest of 'c's, so a comparison against the
// wrong policy field shows up as a failed row.
const std::string kApplicationDigest(64, 'b');

// Names the application by digest instead of by publisher and lists no install root, unlike the
// fixture's policy. The helper digest fills two places: the helper's sha256 signer value and the
// closing digest text.
trust::WindowsHelperPolicy CallerPortablePolicy() {
  const std::string helper(64, 'a');
  return trust::WindowsHelperPolicy(
      {"glowmere-user", "glowmere", "hoistwarden", "sha256", kApplicationDigest, "sha256", helper, helper},
      {}, {"sameUserWritable"}, {{"release-2026", "ed25519", "AQ=="}},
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
  const trust::WindowsHelperPolicy protectedPolicy = testing::PersistentPolicy();
  const trust::WindowsHelperPolicy portablePolicy = CallerPortablePolicy();
  const std::string appDigest = kApplicationDigest;
  struct Row {
    const char* name;
    // Held by reference, so the policies must be locals that outlive the rows; a temporary written
    // into a row would dangle.
    const trust::WindowsHelperPolicy& policy;
    trust::RetainedExecutableIdentity identity;
    bool allowed;
  };
  // Each refused row changes one thing in its group's allowed row. "brightfold inc" and
  // "Brightfold Inc." both fail against "Brightfold Inc", so the name must match exactly, without
  // case folding or prefix matching. The portable rows leave the signer name empty, because there
  // the digest decides.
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
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  const PersistentRecoveryContext withoutCaller(policy, platform::CurrentSystemRoots());
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerIdentity(withoutCaller); }),
            recovery_check_message::kCallerProcessInvalid);

  const int self = testing::OpenPidfd(::getpid());
  ASSERT_GE(self, 0);
  // With a live caller the message changes from the missing process to the rejected identity,
  // which shows that the check got as far as the program.
  const PersistentRecoveryContext unsignedCaller(policy, self, platform::CurrentSystemRoots());
  EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerIdentity(unsignedCaller); }),
            recovery_check_message::kCallerIdentityRejected);
  ::close(self);
}

TEST(RecoveryCallerIdentityTest, AProgramOutsideTheTargetIsNoGenerationOfTheTransaction) {
  PersistentTransactionRecord installer = testing::SampleTransactionRecord();
  installer.transactionKind = "windowsInno";
  installer.journalCanonical = trust::SerializeInnoTransactionJournal(testing::SampleInstallerJournal(true));
  // The hash is taken from the journal text, so it has to be computed again after the text is
  // replaced.
  installer.journalSha256 = PersistentSha256Hex(installer.journalCanonical);
  const trust::WindowsHelperPolicy protectedPolicy = testing::PersistentPolicy();
  const trust::WindowsHelperPolicy portablePolicy = CallerPortablePolicy();
  struct Row {
    const char* name;
    const trust::WindowsHelperPolicy& policy;
    PersistentTransactionRecord record;
    std::string_view message;
  };
  // Policy and transaction kind together select the message: the protected policy answers
  // differently for a directory replacement and an installer, and the portable policy has its own
  // answer.
  const std::vector<Row> rows = {
      {"protected directory", protectedPolicy, testing::SampleTransactionRecord(),
       recovery_check_message::kCallerNotTransactionApplication},
      {"protected installer", protectedPolicy, installer, recovery_check_message::kInnoCallerNotGeneration},
      {"portable directory", portablePolicy, testing::SampleTransactionRecord(),
       recovery_check_message::kPortableCallerNotGeneration},
  };
  // The caller is this test program: unsigned, and nowhere below "/srv/install/app".
  const int self = testing::OpenPidfd(::getpid());
  // One descriptor serves the contexts of all rows and is closed after the loop, so a context must
  // leave it open.
  ASSERT_GE(self, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A missing caller gives the same message in every row, whatever the policy or kind.
    const PersistentRecoveryContext withoutCaller(row.policy, platform::CurrentSystemRoots());
    EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerGeneration(withoutCaller, row.record); }),
              recovery_check_message::kCallerProcessUnavailable);
    const PersistentRecoveryContext context(row.policy, self, platform::CurrentSystemRoots());
    EXPECT_EQ(ErrorMessage<Error>([&] { VerifyRecoveryCallerGeneration(context, row.record); }), row.message);
  }
  ::close(self);
}

}  // namespace
}  // namespace hoistwarden::recovery
