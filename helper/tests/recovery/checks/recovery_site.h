#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/process_start_identity.h"
#include "platform/system_roots.h"
#include "platform/test_seam.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "transactions/crash_injector.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/pinned_directory.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/signed_payload.h"
#include "trust/signing_world.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::testing {

// A protected policy for the signed payloads' package, whose application signer is the signing
// world's publisher, installing below `installRoot`.
inline trust::WindowsHelperPolicy SignedPayloadPolicy(const std::string& installRoot = "/srv/install") {
  const std::string digest(64, 'e');
  return trust::WindowsHelperPolicy({"policy-1", kPayloadPackageId, "hoistwarden", "authenticodePublisher",
                                     kPublisher, "authenticodePublisher", kPublisher, digest},
                                    {installRoot}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                    {{"directoryReplace", "platformDirectory"}}, 1);
}

// How far a directory transaction of a RecoverySite went before its owner stopped: `created` ran
// nothing of it.
enum class SitePhase { created, prepared, committed, cancelled };

// A directory replacement on signed payloads below a signing world's system root, and the persistent
// index of that root: the installed application "install/app" (a signed "bin/app", which is sleep, and
// the package's install identity marker) and the stage "install/app.stage" beside it (a signed
// `newProgram`). The transaction's owner counts as dead (start identity 1) once `advance` returned.
class RecoverySite {
 public:
  RecoverySite(const SigningWorld& world, const std::filesystem::path& base,
               const std::filesystem::path& newProgram = "/bin/true")
      : world_(world), base_(base), policy_(SignedPayloadPolicy()), roots_(platform::CurrentSystemRoots()) {
    // The installed program runs until it is stopped, so that it can stand for the running application.
    ready_ = WriteSignedPayload(world, targetPath(), "/bin/sleep") &&
             WriteSignedPayload(world, stagePath(), newProgram);
    WriteText(stagePath() / "version.txt", "new\n");
    WriteText(targetPath() / ".verna_lift_install_identity.json",
              std::string(R"({"packageId":")") + kPayloadPackageId + R"(","schemaVersion":1})");
    expected_ = PayloadIdentityNow(stagePath());
    index_.emplace(policy_, -1, true, roots_);
  }

  bool ready() const { return ready_; }
  std::filesystem::path parentPath() const { return base_ / "install"; }
  std::filesystem::path targetPath() const { return parentPath() / "app"; }
  std::filesystem::path stagePath() const { return parentPath() / "app.stage"; }
  const trust::WindowsHelperPolicy& policy() const { return policy_; }
  const platform::SystemRoots& roots() const { return roots_; }
  const recovery::PersistentTransactionIndex& index() const { return *index_; }
  const transactions::PayloadIdentity& expected() const { return expected_; }
  const transactions::JournalFileNames names() const {
    return transactions::DeriveJournalFileNames("app", kTransactionId);
  }

  std::filesystem::path lockPath() const { return parentPath() / names().targetLockName; }
  // The registry key directory of the transaction's record.
  std::filesystem::path transactionKeyPath() const {
    return std::filesystem::path(roots_.registry) / "HKLM/view64/SOFTWARE/VernaLift/Transactions" /
           recovery::PersistentIndexBindingDigest(policy_.texts()) / std::string(kTransactionId);
  }
  std::string storedState() const {
    const std::optional<recovery::PersistentTransactionRecord> stored = index_->readRecord(kTransactionId);
    return stored ? stored->recordState : "none";
  }

  // Runs the transaction to the end of `phase`, or stops it where `crash` throws; returns the prepared
  // journal text.
  std::string advance(SitePhase phase,
                      std::optional<std::pair<transactions::TransactionCheckpoint, int>> crash = {}) {
    return run(kTransactionId, stagePath(), expected_, phase, crash);
  }

  // Another transaction, `transactionId`, installs a stage of its own, `stageName` beside the target,
  // over the target to its end: the target then holds that stage's tree and nothing of that
  // transaction is left.
  void installOther(std::string_view transactionId, const std::string& stageName) const {
    const std::filesystem::path stage = parentPath() / stageName;
    EXPECT_TRUE(WriteSignedPayload(world_, stage, "/bin/true"));
    WriteText(stage / "version.txt", std::string(transactionId) + "\n");
    WriteText(stage / ".verna_lift_install_identity.json",
              ReadText(targetPath() / ".verna_lift_install_identity.json"));
    run(transactionId, stage, PayloadIdentityNow(stage), SitePhase::committed, {});
  }

  // A record of this site's transaction bound to `journal`, in `state` with `outcome` and `relaunch`.
  recovery::PersistentTransactionRecord record(const std::string& journal, std::string_view state,
                                               std::string_view outcome = "none",
                                               std::string_view relaunch = "notRequested") const {
    recovery::PersistentTransactionRecord record;
    record.transactionId = kTransactionId;
    record.transactionKind = "directoryReplace";
    record.policyId = policy_.texts().policyId;
    record.packageId = kPayloadPackageId;
    record.helperEndpointIdentitySha256 = policy_.texts().helperSha256;
    record.executorProcessId = platform::CurrentProcessId();
    record.executorProcessStartIdentity = kDeadOwnerStartIdentity;
    record.callerProcessId = platform::CurrentProcessId();
    record.callerProcessStartIdentity = kDeadOwnerStartIdentity;
    record.recoveryReadyNonce = kIndexReadyNonce;
    record.targetPathHint = targetPath().string();
    record.recordState = state;
    record.verifiedOutcome = outcome;
    record.relaunchState = relaunch;
    record.journalCanonical = journal;
    record.journalSha256 = recovery::PersistentSha256Hex(journal);
    return record;
  }

  static constexpr std::int64_t kDeadOwnerStartIdentity = 1;

 private:
  std::string run(std::string_view transactionId, const std::filesystem::path& stagePath,
                  const transactions::PayloadIdentity& expected, SitePhase phase,
                  std::optional<std::pair<transactions::TransactionCheckpoint, int>> crash) const {
    const transactions::PinnedDirectory parent = transactions::PinDirectoryPath(parentPath().string());
    const platform::FileHandle stage = transactions::PinDirectoryPath(stagePath.string()).handle;
    trust::AuthenticodeWindowsPayloadVerifier verifier(expected);
    std::unique_ptr<CrashingInjector> injector;
    std::optional<platform::ScopedTestSeam<transactions::WindowsTransactionFaultInjector>> installed;
    if (crash) {
      injector = std::make_unique<CrashingInjector>(crash->first, crash->second);
      installed.emplace(*injector);
    }
    transactions::WindowsDirectoryTransaction transaction(
        {.targetParent = parent,
         .targetName = "app",
         .stageRoot = stage,
         .transactionId = transactionId,
         .ownerProcessId = platform::CurrentProcessId(),
         .expectedPayloadIdentity = expected,
         .verifier = verifier,
         .ownerStartIdentity = kDeadOwnerStartIdentity,
         .processes = platform::SystemProcessStartIdentities(),
         .renamer = platform::SystemEntryRenamer(),
         .clock = platform::SystemClock()});
    const std::string journal = transaction.initialJournalSnapshot();
    if (phase == SitePhase::created) {
      return journal;
    }
    try {
      transaction.prepare();
      if (phase == SitePhase::committed) {
        transaction.acceptCommit();
        transaction.commit();
      } else if (phase == SitePhase::cancelled) {
        transaction.cancel();
      }
    } catch (const InjectedCrash&) {
    }
    return journal;
  }

  const SigningWorld& world_;
  std::filesystem::path base_;
  trust::WindowsHelperPolicy policy_;
  platform::SystemRoots roots_;
  transactions::PayloadIdentity expected_;
  std::optional<recovery::PersistentTransactionIndex> index_;
  bool ready_ = false;
};

// What the disk holds when recovery starts: how far the transaction went and what happened after.
struct Disk {
  const char* name;
  SitePhase phase;
  std::optional<std::pair<transactions::TransactionCheckpoint, int>> crash;
  std::function<void(const RecoverySite&)> after = [](const RecoverySite&) {};
};

namespace disk_states {
inline const Disk kNothingMoved{"no journal, nothing moved", SitePhase::prepared,
                                std::pair{transactions::TransactionCheckpoint::beforePersistPrepared, 1}};
inline const Disk kJournalPrepared{"journal prepared, stage beside the target", SitePhase::prepared, {}};
inline const Disk kJournalBackupCreated{
    "journal backupCreated", SitePhase::committed,
    std::pair{transactions::TransactionCheckpoint::afterPersistBackupCreated, 1}};
inline const Disk kJournalTargetActivated{
    "journal targetActivated", SitePhase::committed,
    std::pair{transactions::TransactionCheckpoint::afterPersistTargetActivated, 1}};
inline const Disk kJournalCompleted{"journal completed, backup left", SitePhase::committed,
                                    std::pair{transactions::TransactionCheckpoint::afterPersistCompleted, 1}};
// The prepared journal beside the target, with a piece of the transaction gone since: the old
// installation in place still proves a roll back.
inline const Disk kJournalPreparedStageGone{
    "journal prepared, the stage gone", SitePhase::prepared, {}, [](const RecoverySite& site) {
      std::filesystem::remove_all(site.parentPath() / site.names().preparedName);
    }};
inline const Disk kJournalPreparedLockGone{
    "journal prepared, the lock gone", SitePhase::prepared, {}, [](const RecoverySite& site) {
      std::filesystem::remove(site.lockPath());
    }};
inline const Disk kJournalPreparedStageAndLockGone{
    "journal prepared, the stage and the lock gone", SitePhase::prepared, {}, [](const RecoverySite& site) {
      std::filesystem::remove_all(site.parentPath() / site.names().preparedName);
      std::filesystem::remove(site.lockPath());
    }};
// A stage that changed is no proof of anything: the lock made for the roll back goes again.
inline const Disk kJournalPreparedLockGoneStageChanged{
    "journal prepared, the lock gone, the stage changed",
    SitePhase::prepared,
    {},
    [](const RecoverySite& site) {
      std::filesystem::remove(site.lockPath());
      WriteText(site.parentPath() / site.names().preparedName / "extra.txt", "x");
    }};
inline const Disk kNewTree{"no journal, the new tree", SitePhase::committed, {}};
inline const Disk kNewTreeLocked{
    "no journal, the new tree, lock left", SitePhase::committed, {}, [](const RecoverySite& site) {
      WriteText(site.lockPath(), std::string(kTransactionId));
    }};
inline const Disk kOldTree{"no journal, the old tree and the stage", SitePhase::cancelled, {}};
inline const Disk kOldTreeWithoutStage{
    "no journal, the old tree without the stage", SitePhase::cancelled, {}, [](const RecoverySite& site) {
      std::filesystem::remove_all(site.stagePath());
    }};
inline const Disk kOldTreeStageChanged{
    "no journal, the old tree, the stage changed", SitePhase::cancelled, {}, [](const RecoverySite& site) {
      WriteText(site.stagePath() / "extra.txt", "x");
    }};
// Another transaction holds the target, before this one took its lock or after it released it.
inline constexpr std::string_view kOtherTransactionId = "9d2f7b1a-4c3e-4f5a-8b6d-0e1f2a3b4c5d";
inline const Disk kForeignLockUntouched{
    "another transaction's lock, nothing of this one run",
    SitePhase::created,
    {},
    [](const RecoverySite& site) { WriteText(site.lockPath(), std::string(kOtherTransactionId)); }};
inline const Disk kForeignLockAfterCancel{
    "another transaction's lock, this one cancelled", SitePhase::cancelled, {}, [](const RecoverySite& site) {
      WriteText(site.lockPath(), std::string(kOtherTransactionId));
    }};
inline const Disk kForeignLockPreparedLeft{
    "another transaction's lock, this one's prepared stage left",
    SitePhase::created,
    {},
    [](const RecoverySite& site) {
      WriteText(site.lockPath(), std::string(kOtherTransactionId));
      std::filesystem::create_directory(site.parentPath() / site.names().preparedName);
    }};
// A second install of the target completed after this one's helper died before it took the target's
// lock, and released that lock.
inline const Disk kOtherInstallCompleted{
    "another transaction installed over the target, nothing of this one run",
    SitePhase::created,
    {},
    [](const RecoverySite& site) { site.installOther(kOtherTransactionId, "app.other"); }};
inline const Disk kParentGone{
    "the target's parent gone", SitePhase::prepared, {}, [](const RecoverySite& site) {
      std::filesystem::remove_all(site.parentPath());
    }};

}  // namespace disk_states

// A test of a RecoverySite in a signing world; needs root for the world's trust
// store and the registry store.
class RecoverySiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    site_.emplace(world_, scratch_.path(), newProgram());
    ASSERT_TRUE(site_->ready());
  }
  virtual std::filesystem::path newProgram() const { return "/bin/true"; }
  // A fresh site, without a record, in place of the one a table row used.
  void resetSite() {
    std::filesystem::remove_all(site_->transactionKeyPath());
    site_.reset();
    std::filesystem::remove_all(scratch_.path() / "install");
    site_.emplace(world_, scratch_.path(), newProgram());
    ASSERT_TRUE(site_->ready());
  }

  SigningWorld world_;
  ScratchDirectory scratch_;
  std::optional<RecoverySite> site_;
};

// The installed new program counts its starts in "relaunch.count" beside the target.
class CountingRecoverySiteTest : public RecoverySiteTest {
 protected:
  std::filesystem::path newProgram() const override { return RELAUNCH_COUNTER_PROBE_PROGRAM; }
  std::filesystem::path counter() const { return site_->parentPath() / "relaunch.count"; }
  // The lines the started programs wrote, once at least `least` came or a minute passed.
  std::string awaitLaunches(std::size_t least) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text = ReadText(counter());
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < least &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      text = ReadText(counter());
    }
    return text;
  }
};

}  // namespace hoistwarden::testing
