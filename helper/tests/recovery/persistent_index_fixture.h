/*
 * Supplies a policy, a matching transaction record and private system roots for tests of the
 * persistent index. Policy and record agree on policy id, package, helper digest and a target
 * below the policy's install root, so a change to one of these values has to be made on both
 * sides. The scratch class points the registry and global namespace paths into its own directory
 * and derives a policy's key path from there.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system_roots.h"
#include "recovery/persistent_transaction_index.h"
#include "recovery/persistent_transaction_record.h"
#include "recovery/windows_persistent_recovery_error.h"
#include "scratch_directory.h"
#include "transactions/journal_record_samples.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::testing {

// Lies directly below "/srv/install", the only install root of PersistentPolicy.
inline constexpr std::string_view kRecordTarget = "/srv/install/app";
inline const std::string kReadyNonce(43, 'N');

// A protected policy for the package the sample journals name; `serviceId` is the helper service id.
inline trust::WindowsHelperPolicy PersistentPolicy(std::string serviceId = "hoistwarden") {
  // The same 64 'e's stand in the sample record as the helper's identity digest.
  const std::string digest(64, 'e');
  return trust::WindowsHelperPolicy({"policy-1", "glowmere", std::move(serviceId), "authenticodePublisher",
                                     "Brightfold Inc", "authenticodePublisher", "Brightfold Inc", digest},
                                    {"/srv/install"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                    {{"directoryReplace", "platformDirectory"}}, 1);
}

// A valid record of transaction `id` in `state` under PersistentPolicy, bound to a sample journal.
inline recovery::PersistentTransactionRecord SampleTransactionRecord(std::string_view id = kTransactionId,
                                                                     std::string_view state = "preparing") {
  // Built first, because the record takes its executor, its canonical text and its hash from this
  // journal; `id` goes into both.
  const transactions::WindowsTransactionJournalRecord journal =
      SampleRecord(transactions::WindowsTransactionJournalState::prepared, id);
  recovery::PersistentTransactionRecord record;
  record.transactionId = id;
  record.transactionKind = "directoryReplace";
  record.policyId = "policy-1";
  record.packageId = "glowmere";
  record.helperEndpointIdentitySha256 = std::string(64, 'e');
  // Copied from the journal's owner, so that record and journal name the same process.
  record.executorProcessId = journal.ownerProcessId;
  record.executorProcessStartIdentity = journal.ownerProcessStartIdentity;
  record.callerProcessId = 5151;
  record.callerProcessStartIdentity = 77;
  record.recoveryReadyNonce = kReadyNonce;
  record.targetPathHint = kRecordTarget;
  // Only this field follows `state`: the journal stays prepared, the outcome "none" and the
  // relaunch "notRequested", so a test of a later state sets those itself.
  record.recordState = state;
  record.verifiedOutcome = "none";
  record.relaunchState = "notRequested";
  record.journalCanonical = transactions::SerializeJournalRecord(journal);
  // Covers the exact text above; a test that swaps the journal must recompute it.
  record.journalSha256 = recovery::PersistentSha256Hex(record.journalCanonical);
  return record;
}

// System roots of a scratch directory, for tests that own the registry store and the global namespace.
class PersistentIndexScratch {
 public:
  // Only sets the two paths and creates neither directory.
  PersistentIndexScratch() {
    roots_.registry = (root_.path() / "registry").string();
    roots_.globalNamespace = (root_.path() / "run/verna-lift/global").string();
  }
  const platform::SystemRoots& roots() const { return roots_; }
  const std::filesystem::path& path() const { return root_.path(); }
  // The directory of the policy's index key.
  std::filesystem::path indexKeyDirectory(const trust::WindowsHelperPolicy& policy) const {
    return std::filesystem::path(roots_.registry) / "HKLM/view64/SOFTWARE/VernaLift/Transactions" /
           recovery::PersistentIndexBindingDigest(policy.texts());
  }

 private:
  // Holds the directory that both paths in `roots_` lie in, so this object must outlive whatever
  // works with roots().
  ScratchDirectory root_;
  platform::SystemRoots roots_;
};

// Text for skipping only; the test checks the user id itself.
inline constexpr const char* kNeedsRootMessage = "needs root to own the registry store";

}  // namespace hoistwarden::testing
