#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "half_made_registry_objects.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_index_leftovers.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "system_call_kill.h"
#include "transactions/journal_record_samples.h"
#include "trust/endpoint_record_sample.h"
#include "trust/inno_journal_samples.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/windows_helper_policy.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::testing {

inline constexpr std::string_view kRecordTarget = "/srv/install/app";
inline const std::string kIndexReadyNonce(43, 'N');

// A protected policy for the package the sample journals name; `serviceId` is the helper service id.
inline trust::WindowsHelperPolicy PersistentPolicy(std::string serviceId = "hoistwarden") {
  const std::string digest(64, 'e');
  return trust::WindowsHelperPolicy({"policy-1", "glowmere", std::move(serviceId), "authenticodePublisher",
                                     "Brightfold Inc", "authenticodePublisher", "Brightfold Inc", digest},
                                    {"/srv/install"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                    {{"directoryReplace", "platformDirectory"}}, 1);
}

// A valid record of transaction `id` in `state` under PersistentPolicy, bound to a sample journal.
inline recovery::PersistentTransactionRecord SampleTransactionRecord(std::string_view id = kTransactionId,
                                                                     std::string_view state = "preparing") {
  const transactions::WindowsTransactionJournalRecord journal =
      SampleRecord(transactions::WindowsTransactionJournalState::prepared, id);
  recovery::PersistentTransactionRecord record;
  record.transactionId = id;
  record.transactionKind = "directoryReplace";
  record.policyId = "policy-1";
  record.packageId = "glowmere";
  record.helperEndpointIdentitySha256 = std::string(64, 'e');
  record.executorProcessId = journal.ownerProcessId;
  record.executorProcessStartIdentity = journal.ownerProcessStartIdentity;
  record.callerProcessId = 5151;
  record.callerProcessStartIdentity = 77;
  record.recoveryReadyNonce = kIndexReadyNonce;
  record.targetPathHint = kRecordTarget;
  record.recordState = state;
  record.verifiedOutcome = "none";
  record.relaunchState = "notRequested";
  record.journalCanonical = transactions::SerializeJournalRecord(journal);
  record.journalSha256 = recovery::PersistentSha256Hex(record.journalCanonical);
  return record;
}

// The installer journal of the sample record: same transaction, package, executor and target.
inline trust::WindowsInnoTransactionJournal SampleInstallerJournal(bool relaunch) {
  const recovery::PersistentTransactionRecord sample = SampleTransactionRecord();
  trust::WindowsInnoTransactionJournal journal = SampleInnoJournal();
  journal.transactionId = sample.transactionId;
  journal.installerLeaf = trust::InnoInstallerLeaf(sample.transactionId);
  journal.packageId = sample.packageId;
  journal.targetPath = sample.targetPathHint;
  journal.expectation.relaunchAfterInstall = relaunch;
  journal.ownerProcessId = static_cast<std::uint32_t>(sample.executorProcessId);
  journal.ownerProcessStartIdentity = sample.executorProcessStartIdentity;
  return journal;
}

// System roots of a fresh private directory, removed with everything in it at the end, for tests that
// own the registry store and the global namespace. The directory lies in the temporary folder, or below
// `base` (a memory file system keeps a test of many flushed writes fast).
class PersistentIndexScratch {
 public:
  explicit PersistentIndexScratch(
      const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "hoistwarden-test-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
    roots_.registry = (path_ / "registry").string();
    roots_.globalNamespace = (path_ / "run/verna-lift/global").string();
  }
  PersistentIndexScratch(const PersistentIndexScratch&) = delete;
  PersistentIndexScratch& operator=(const PersistentIndexScratch&) = delete;
  ~PersistentIndexScratch() { std::filesystem::remove_all(path_); }

  const platform::SystemRoots& roots() const { return roots_; }
  const std::filesystem::path& path() const { return path_; }
  // The directory of the policy's index key.
  std::filesystem::path indexKeyDirectory(const trust::WindowsHelperPolicy& policy) const {
    return std::filesystem::path(roots_.registry) / "HKLM/view64/SOFTWARE/VernaLift/Transactions" /
           recovery::PersistentIndexBindingDigest(policy.texts());
  }

 private:
  std::filesystem::path path_;
  platform::SystemRoots roots_;
};

inline constexpr const char* kNeedsRootForIndexMessage = "needs root to own the registry store";

// The registry a transaction's creation starts from, made afresh before each kill.
struct RegistryStart {
  const char* name;
  std::function<void()> make;
};

// Those of the rows: `earlier`, what an earlier install left, and the two a first install meets: the
// helper's registration alone, and an empty registry.
inline std::vector<RegistryStart> CreationStarts(const std::string& registry, const char* earlierName,
                                                 std::function<void()> earlier) {
  return {{earlierName, std::move(earlier)},
          {"the first install after the helper's registration",
           [registry] { trust::RegisterProtectedHelperEndpoint(registry, SampleEndpointRecord()); }},
          {"the first install on an empty registry", [] {}}};
}

// How many system calls a creation made, and after how many of them killed it left its transaction.
struct CreationKills {
  int points = 0;
  int withRecord = 0;
};

// Kills `create` at each of its system calls in turn, each time in a registry below `roots` that `start`
// made afresh, then does what a next start does: `hasRecord` reads the transaction, checks its record if
// there is one and tells whether there is; then the leftovers are removed, and nothing half made may be
// left.
inline CreationKills KillCreationAtEachSystemCall(const platform::SystemRoots& roots,
                                                  const RegistryStart& start,
                                                  const std::function<void()>& create,
                                                  const std::function<bool()>& hasRecord) {
  SCOPED_TRACE(start.name);
  CreationKills kills;
  for (int killAt = 1; killAt < 2000; ++killAt) {
    std::filesystem::remove_all(roots.registry);
    start.make();
    const SystemCallKillEnd end = SystemCallKill(create, killAt);
    if (end == SystemCallKillEnd::failed) {
      ADD_FAILURE() << "the creation could not be killed at system call " << killAt;
      return kills;
    }
    SCOPED_TRACE("killed at system call " + std::to_string(killAt));
    kills.withRecord += hasRecord() ? 1 : 0;
    EXPECT_EQ(recovery::RemovePersistentIndexLeftovers(roots).error, 0);
    EXPECT_EQ(HalfMadeRegistryObjects(roots.registry), std::vector<std::string>{});
    if (end == SystemCallKillEnd::finished) {
      kills.points = killAt - 1;
      ::testing::Test::RecordProperty(std::string("kill_points ") + start.name, kills.points);
      return kills;
    }
  }
  ADD_FAILURE() << "the creation never finished";
  return kills;
}

}  // namespace hoistwarden::testing
