#include "recovery/resolution/persistent_transaction_resolution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/test_build_hooks.h"
#include "recording_event_sink.h"
#include "recovery/checks/recovery_site.h"
#include "recovery/persistent_records/parked_process.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/resolution/transient_resolution_failure.h"
#include "test_build_hook_table.h"
#include "transactions/process_start_identity_lookup.h"
#include "transactions/restage_control_record.h"
#include "transactions/windows_transaction_journal_error.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

using testing::RecoverySite;
using testing::SitePhase;
using namespace testing::disk_states;

struct Row {
  const testing::Disk& disk;
  const char* state;
  const char* code;
  const char* outcome;
  const char* stateAfter;
  bool lockAfter;
  bool digestKept = true;
};

// A disk, the state of the record on it, and the result code its resolution answers.
struct CodeRow {
  const testing::Disk& disk;
  const char* state;
  const char* code;
};

// The outcome a record in `state` carries, and its relaunch state: a directory replacement always
// wants a relaunch once its commit was accepted.
std::pair<const char*, const char*> RecordShape(std::string_view state) {
  if (state == "completedCleanupPending" || state == "completed") {
    return {"newTarget", "launchPending"};
  }
  if (state == "rolledBackCleanupPending" || state == "rolledBack") {
    return {"oldTarget", "notRequested"};
  }
  return {"none", state == "commitAccepted" ? "launchPending" : "notRequested"};
}

// The names beside the site's target that belong to its transaction: its journal, journal state being
// written, prepared stage, backup and lock-next.
std::set<std::string> TransactionFilesBeside(const RecoverySite& site) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(site.parentPath())) {
    const std::string name = entry.path().filename().string();
    if (name.find(testing::kTransactionId) != std::string::npos) {
      names.insert(name);
    }
  }
  return names;
}

class ResolutionTest : public testing::RecoverySiteTest {
 protected:
  // A fresh site whose transaction's disk is `disk`, with a record in `state`, which is returned; the
  // disk's change after its owner stopped comes once the record exists.
  PersistentTransactionRecord startAt(const testing::Disk& disk, std::string_view state) {
    resetSite();
    const std::string journal = site_->advance(disk.phase, disk.crash);
    const auto [outcome, relaunch] = RecordShape(state);
    const PersistentTransactionRecord record = site_->record(journal, state, outcome, relaunch);
    site_->index().createRecord(record);
    disk.after(*site_);
    return record;
  }

  // Resolves the transaction of a fresh site that `row` describes, which never moved the target: the
  // resolution answers the row's code (rolled back, with the old target, or left to a person), the record
  // says so, and the target stays as it was found.
  void resolveLeavingTheTarget(const CodeRow& row) {
    startAt(row.disk, row.state);
    const transactions::PayloadIdentity target = testing::PayloadIdentityNow(site_->targetPath());
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    const core::NativeInstallRecoveryResultV1 result =
        ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr);
    EXPECT_EQ(result.resultCode, row.code);
    EXPECT_EQ(result.verifiedOutcome, row.code == std::string("rolledBack") ? "oldTarget" : "none");
    EXPECT_EQ(site_->storedState(), row.code);
    EXPECT_EQ(testing::PayloadIdentityNow(site_->targetPath()), target);
  }
};

TEST_F(ResolutionTest, DecidesFromTheJournalTheRecordAndTheDisk) {
  const std::vector<Row> rows = {
      {kNothingMoved, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kNothingMoved, "commitAccepted", "manualActionRequired", "none", "manualActionRequired", false},
      {kJournalPrepared, "preparing", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPrepared, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPrepared, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPrepared, "commitAccepted", "completed", "newTarget", "completed", false},
      {kJournalPrepared, "manualActionRequired", "manualActionRequired", "none", "manualActionRequired",
       true},
      {kJournalBackupCreated, "commitAccepted", "completed", "newTarget", "completed", false},
      {kJournalBackupCreated, "prepared", "manualActionRequired", "none", "manualActionRequired", true,
       false},
      {kJournalTargetActivated, "commitAccepted", "completed", "newTarget", "completed", false},
      {kJournalTargetActivated, "cancelling", "manualActionRequired", "none", "manualActionRequired", true,
       false},
      {kJournalCompleted, "commitAccepted", "completed", "newTarget", "completed", false},
      {kNewTree, "commitAccepted", "completed", "newTarget", "completed", false},
      {kNewTree, "prepared", "manualActionRequired", "none", "manualActionRequired", false},
      {kNewTree, "completedCleanupPending", "completed", "newTarget", "completed", false},
      {kNewTree, "completed", "completed", "newTarget", "completed", false},
      {kNewTreeLocked, "completedCleanupPending", "completed", "newTarget", "completed", false},
      {kNewTreeLocked, "completed", "completed", "newTarget", "completed", false},
      {kOldTree, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTree, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTree, "commitAccepted", "manualActionRequired", "none", "manualActionRequired", false},
      {kOldTree, "rolledBackCleanupPending", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTree, "rolledBack", "rolledBack", "oldTarget", "rolledBack", false},
      // The target never moved: the old installation proves the roll back without the stage.
      {kOldTreeWithoutStage, "preparing", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeWithoutStage, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeWithoutStage, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeWithoutStage, "commitAccepted", "manualActionRequired", "none", "manualActionRequired", false},
      // Nor does a stage its user changed stand in the way.
      {kOldTreeStageChanged, "preparing", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeStageChanged, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeStageChanged, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kOldTreeStageChanged, "commitAccepted", "manualActionRequired", "none", "manualActionRequired", false},
      // With the prepared journal beside the target too, the old installation in place proves the roll
      // back with the stage or the lock gone; a lock made again for it goes again when the checks decide
      // against the roll back.
      {kJournalPreparedStageGone, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPreparedStageGone, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPreparedStageGone, "commitAccepted", "manualActionRequired", "none", "manualActionRequired",
       true},
      {kJournalPreparedLockGone, "preparing", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPreparedLockGone, "prepared", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPreparedLockGone, "commitAccepted", "manualActionRequired", "none", "manualActionRequired",
       false},
      {kJournalPreparedStageAndLockGone, "cancelling", "rolledBack", "oldTarget", "rolledBack", false},
      {kJournalPreparedLockGoneStageChanged, "prepared", "manualActionRequired", "none",
       "manualActionRequired", false},
      {kParentGone, "cancelling", "manualActionRequired", "none", "manualActionRequired", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.disk.name) + ", record " + row.state);
    const PersistentTransactionRecord record = startAt(row.disk, row.state);
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    bool retry = true;
    const core::NativeInstallRecoveryResultV1 result =
        ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry);
    EXPECT_EQ(result.resultCode, row.code);
    EXPECT_EQ(result.verifiedOutcome, row.outcome);
    EXPECT_EQ(result.journalSha256, row.digestKept ? record.journalSha256 : std::string(64, '0'));
    EXPECT_FALSE(retry);
    EXPECT_EQ(site_->storedState(), row.stateAfter);
    EXPECT_EQ(std::filesystem::exists(site_->lockPath()), row.lockAfter);
    if (row.code == std::string("rolledBack") || row.code == std::string("completed")) {
      EXPECT_EQ(TransactionFilesBeside(*site_), std::set<std::string>{});
    }
  }
}

// A transaction refused at a target another one holds, or cancelled before that one took it, never
// moved the target: it rolls back and leaves that lock and the target as they are.
TEST_F(ResolutionTest, AnotherTransactionsLockStaysAndThisOneRollsBackUntilItsCommitWasAccepted) {
  const std::vector<CodeRow> rows = {
      {kForeignLockUntouched, "preparing", "rolledBack"},
      {kForeignLockUntouched, "prepared", "rolledBack"},
      {kForeignLockUntouched, "cancelling", "rolledBack"},
      {kForeignLockAfterCancel, "cancelling", "rolledBack"},
      // Its commit may have moved the target before the other transaction came.
      {kForeignLockAfterCancel, "commitAccepted", "manualActionRequired"},
      // What it left beside the target is not explained by a lock that is not its own.
      {kForeignLockPreparedLeft, "cancelling", "manualActionRequired"},
  };
  for (const CodeRow& row : rows) {
    SCOPED_TRACE(std::string(row.disk.name) + ", record " + row.state);
    resolveLeavingTheTarget(row);
    EXPECT_EQ(testing::ReadText(site_->lockPath()), kOtherTransactionId);
  }
}

// A transaction whose helper died before it took the target's lock never moved the target, whatever
// came after it: once a second install of the target completed, it still rolls back until its commit was
// accepted, leaves nothing of its own, and that install's tree stays; the next install goes ahead.
TEST_F(ResolutionTest, AnInstallThatNeverTookTheLockRollsBackAfterASecondInstallCompleted) {
  const std::vector<CodeRow> rows = {
      {kOtherInstallCompleted, "preparing", "rolledBack"},
      {kOtherInstallCompleted, "prepared", "rolledBack"},
      {kOtherInstallCompleted, "cancelling", "rolledBack"},
      // Its commit may have moved the target before the second install came.
      {kOtherInstallCompleted, "commitAccepted", "manualActionRequired"},
  };
  for (const CodeRow& row : rows) {
    SCOPED_TRACE(std::string("record ") + row.state);
    resolveLeavingTheTarget(row);
    EXPECT_FALSE(std::filesystem::exists(site_->lockPath()));
    EXPECT_EQ(TransactionFilesBeside(*site_), std::set<std::string>{});

    site_->installOther("3c9e5f7a-2b4d-4e6f-9a1c-5d7e9f1b3a5c", "app.next");
    EXPECT_EQ(testing::ReadText(site_->targetPath() / "version.txt"),
              "3c9e5f7a-2b4d-4e6f-9a1c-5d7e9f1b3a5c\n");
  }
}

// Nothing of the transaction ran, and the target is gone since.
testing::Disk TargetGone(const char* name, std::optional<std::string_view> lockHolder) {
  return {name, SitePhase::created, {}, [lockHolder](const RecoverySite& site) {
            std::filesystem::remove_all(site.targetPath());
            if (lockHolder) {
              testing::WriteText(site.lockPath(), std::string(*lockHolder));
            }
          }};
}

// Short of an accepted commit, with none of its files beside the target, a transaction whose target is
// gone never moved it only while another transaction, which may be moving it, holds the lock: beside a
// free lock or its own, a person must say where the installation went. A check that fails with an error
// leaves the transaction to a person too, and the lock made for it stays, holding its id, so that no
// install of the target goes ahead before the person acted.
TEST_F(ResolutionTest, AnAbsentTargetRollsBackOnlyBesideAnotherTransactionsLock) {
  const testing::Disk foreignLock =
      TargetGone("the target gone, another transaction's lock", kOtherTransactionId);
  const testing::Disk freeLock = TargetGone("the target gone, the lock free", std::nullopt);
  const testing::Disk ownLock =
      TargetGone("the target gone, the transaction's own lock", testing::kTransactionId);
  const testing::Disk linkAtPrepared{
      "a link at the prepared stage's name", SitePhase::created, {}, [](const RecoverySite& site) {
        std::filesystem::create_directory_symlink("app.stage", site.parentPath() / site.names().preparedName);
      }};
  struct LockRow {
    const testing::Disk& disk;
    const char* code;
    // What the lock holds afterwards; none when it is gone.
    std::optional<std::string_view> lockAfter;
  };
  const std::vector<LockRow> rows = {
      {foreignLock, "rolledBack", kOtherTransactionId},
      {freeLock, "manualActionRequired", std::nullopt},
      {ownLock, "manualActionRequired", testing::kTransactionId},
      {linkAtPrepared, "manualActionRequired", testing::kTransactionId},
  };
  for (const LockRow& row : rows) {
    SCOPED_TRACE(row.disk.name);
    startAt(row.disk, "prepared");
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    bool retry = true;
    const core::NativeInstallRecoveryResultV1 result =
        ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry);
    EXPECT_EQ(result.resultCode, row.code);
    EXPECT_FALSE(retry);
    EXPECT_EQ(site_->storedState(), row.code);
    if (row.lockAfter) {
      EXPECT_EQ(testing::ReadText(site_->lockPath()), *row.lockAfter);
    } else {
      EXPECT_FALSE(std::filesystem::exists(site_->lockPath()));
    }
  }
}

TEST_F(ResolutionTest, ALockHeldByALiveProcessIsRetriedLaterWithNothingChanged) {
  const std::string journal = site_->advance(SitePhase::prepared);
  const PersistentTransactionRecord record = site_->record(journal, "prepared");
  site_->index().createRecord(record);
  const std::string lock = site_->lockPath().string();
  testing::ParkedProcess holder([&] {
    const int descriptor = ::open(lock.c_str(), O_RDWR);
    return descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'f';
  });
  ASSERT_EQ(holder.report(), 'h');
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  bool retry = false;
  const core::NativeInstallRecoveryResultV1 result =
      ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry);
  EXPECT_EQ(result.resultCode, "recoveryRequired");
  EXPECT_TRUE(retry);
  EXPECT_EQ(site_->storedState(), "prepared");
  EXPECT_TRUE(std::filesystem::exists(site_->lockPath()));

  holder.kill();
  EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry).resultCode,
            "rolledBack");
  EXPECT_FALSE(retry);
}

TEST_F(ResolutionTest, AManualActionThatCannotBeRecordedStaysForTheNextRecovery) {
  const std::string journal = site_->advance(SitePhase::prepared);
  site_->index().createRecord(site_->record(journal, "cancelling"));
  std::filesystem::remove_all(site_->parentPath());
  // A directory in the place of the record's pending write makes every record write fail.
  std::filesystem::create_directories(site_->transactionKeyPath() / "Record.value.next" / "blocked");
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  const core::NativeInstallRecoveryResultV1 result =
      ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr);
  EXPECT_EQ(result.resultCode, "recoveryRequired");
  EXPECT_EQ(result.verifiedOutcome, "none");
  EXPECT_EQ(site_->storedState(), "cancelling");
}

// The restage objects a helper that died before its swap leaves beside the target: its control record
// with the payload directory and archive copy it names, and a payload directory no record names any
// more (one its cancel or a rollback moved back after the record was released). Returns their names.
std::set<std::string> PlantRestageLeftovers(const RecoverySite& site) {
  const std::string nonce = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  const std::string record = transactions::RestageControlRecordName(testing::kTransactionId);
  const std::string payload = transactions::RestagePayloadDirectoryName(nonce);
  const std::string copy = transactions::RestageArchiveCopyName(nonce);
  const std::string released =
      transactions::RestagePayloadDirectoryName("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
  testing::WriteText(site.parentPath() / record,
                     transactions::SerializeRestageControlRecord(
                         {std::string(testing::kTransactionId), nonce, testing::kPayloadPackageId,
                          std::string(64, 'd'), std::string(64, 'a'), "installerProtected"}));
  testing::WriteText(site.parentPath() / copy, "zip");
  for (const std::string& directory : {payload, released}) {
    std::filesystem::create_directories(site.parentPath() / directory / "bin");
    testing::WriteText(site.parentPath() / directory / "bin" / "app", "payload");
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site.parentPath())) {
    if (entry.path().string().find("verna") != std::string::npos) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms(0755));
    }
  }
  return {record, payload, copy, released};
}

std::set<std::string> NamesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(ResolutionTest, ASettledTransactionLeavesNoRestageObjectBesideItsTarget) {
  const std::vector<CodeRow> rows = {
      {kNothingMoved, "preparing", "rolledBack"},
      {kJournalPrepared, "commitAccepted", "completed"},
      {kOldTree, "rolledBack", "rolledBack"},
      {kOtherInstallCompleted, "preparing", "rolledBack"},
      // Left for a person: so is everything the transaction may still need.
      {kNewTree, "prepared", "manualActionRequired"},
  };
  for (const CodeRow& row : rows) {
    SCOPED_TRACE(std::string(row.disk.name) + ", record " + row.state);
    startAt(row.disk, row.state);
    const std::set<std::string> planted = PlantRestageLeftovers(*site_);
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr).resultCode,
              row.code);
    std::set<std::string> left;
    for (const std::string& name : NamesIn(site_->parentPath())) {
      if (planted.contains(name)) {
        left.insert(name);
      }
    }
    EXPECT_EQ(left, row.code == std::string("manualActionRequired") ? planted : std::set<std::string>{});
  }
}

// A restage payload its user changed goes with the rolled back transaction as the helper's own objects
// go; one holding anything that is not the helper's stays whole and is reported, and the transaction
// ends rolled back all the same.
TEST_F(ResolutionTest, AChangedRestagePayloadGoesOnlyAsTheHelpersOwnObjects) {
  struct ChangeRow {
    const char* name;
    std::function<void(const std::filesystem::path& payload, const RecoverySite& site)> change;
    bool payloadKept;
  };
  const std::vector<ChangeRow> rows = {
      {"a file added as the helper makes its own",
       [](const std::filesystem::path& payload, const RecoverySite&) {
         testing::WriteText(payload / "bin" / "extra", "x");
         std::filesystem::permissions(payload / "bin" / "extra", std::filesystem::perms(0755));
       },
       false},
      {"a file added with another mode",
       [](const std::filesystem::path& payload, const RecoverySite&) {
         testing::WriteText(payload / "bin" / "extra", "x");
         std::filesystem::permissions(payload / "bin" / "extra", std::filesystem::perms(0644));
       },
       true},
      {"a link to the installed application added",
       [](const std::filesystem::path& payload, const RecoverySite& site) {
         std::filesystem::create_directory_symlink(site.targetPath(), payload / "bin" / "installed");
       },
       true},
  };
  for (const ChangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    startAt(kOldTreeStageChanged, "cancelling");
    const std::set<std::string> planted = PlantRestageLeftovers(*site_);
    const std::filesystem::path payload = site_->parentPath() / transactions::RestagePayloadDirectoryName(
                                                                    "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    row.change(payload, *site_);
    const transactions::PayloadIdentity target = testing::PayloadIdentityNow(site_->targetPath());
    const testing::RecordingEventSink events;
    PersistentRecoveryContext context(site_->policy(), site_->roots());
    const core::NativeInstallRecoveryResultV1 result =
        ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr);
    EXPECT_EQ(result.resultCode, "rolledBack");
    EXPECT_EQ(site_->storedState(), "rolledBack");
    EXPECT_EQ(std::filesystem::exists(payload / "bin" / "app"), row.payloadKept);
    EXPECT_EQ(testing::PayloadIdentityNow(site_->targetPath()), target);
    const bool reported = std::ranges::any_of(
        events.events, [](const testing::RecordedEvent& event) { return event.id == 1015; });
    EXPECT_EQ(reported, row.payloadKept);
  }
}

#if HOISTWARDEN_TEST_ROOTS
// Fails the next write of a record value with `failure`, as the write or a step before it would fail,
// once; removed again at the end of the scope.
class FailedRecordWrite {
 public:
  explicit FailedRecordWrite(std::function<void()> failure) {
    testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename,
                              [armed = true, failure = std::move(failure)](const std::string& name) mutable {
                                if (armed && name == "Record") {
                                  armed = false;
                                  failure();
                                }
                              });
  }
  FailedRecordWrite(const FailedRecordWrite&) = delete;
  FailedRecordWrite& operator=(const FailedRecordWrite&) = delete;
  ~FailedRecordWrite() {
    testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, {});
  }
};

std::function<void()> FailedWrite(int code) {
  return [code] { throw WindowsPersistentRecoveryError(persistent_message::kRecordFlushFailed, code); };
}

std::int64_t StoredFailureRuns(const RecoverySite& site) {
  return site.index().readTransientFailureRuns(testing::kTransactionId);
}

TEST_F(ResolutionTest, APassingFailureKeepsTheTransactionForTheNextRunAndAFaultInTheDataEndsIt) {
  struct FailureRow {
    const char* name;
    std::function<void()> failure;
    bool transient;
  };
  const std::vector<FailureRow> rows = {
      {"a lock wait that timed out",
       [] { throw WindowsPersistentRecoveryError(persistent_message::kRecordLockWaitFailed, ETIMEDOUT); },
       true},
      {"an interrupted write", FailedWrite(EINTR), true},
      {"a write that would block", FailedWrite(EAGAIN), true},
      {"a full disk", FailedWrite(ENOSPC), true},
      {"an I/O error", FailedWrite(EIO), true},
      {"an I/O error of a file step",
       [] {
         transactions::RaiseJournalError(transactions::WindowsTransactionJournalErrorKind::ioFailure,
                                         transactions::journal_message::kDeleteFailed, EIO);
       },
       true},
      {"a write refused for its access", FailedWrite(EACCES), false},
      {"a journal binding that does not hold",
       [] { throw WindowsPersistentRecoveryError(persistent_message::kDirectoryJournalBindingInvalid); },
       false},
      {"a hard-linked object",
       [] {
         transactions::RaiseJournalError(transactions::WindowsTransactionJournalErrorKind::unsafeObject,
                                         transactions::journal_message::kHardLinkRejected, ELOOP);
       },
       false},
  };
  // Without a durable journal the resolution moves the record itself; with one, directory recovery
  // moves it through its callbacks.
  for (const testing::Disk* disk : {&kNewTree, &kJournalBackupCreated}) {
    for (const FailureRow& row : rows) {
      SCOPED_TRACE(std::string(disk->name) + ": " + row.name);
      resetSite();
      const std::string journal = site_->advance(disk->phase, disk->crash);
      const PersistentTransactionRecord record =
          site_->record(journal, "commitAccepted", "none", "launchPending");
      site_->index().createRecord(record);
      PersistentRecoveryContext context(site_->policy(), site_->roots());
      bool retry = true;
      core::NativeInstallRecoveryResultV1 result;
      {
        const FailedRecordWrite failed(row.failure);
        result = ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry);
      }
      EXPECT_FALSE(retry);
      if (!row.transient) {
        EXPECT_EQ(result.resultCode, "manualActionRequired");
        EXPECT_EQ(site_->storedState(), "manualActionRequired");
        EXPECT_EQ(StoredFailureRuns(*site_), 0);
        continue;
      }
      EXPECT_EQ(result,
                (core::NativeInstallRecoveryResultV1{1, std::string(testing::kTransactionId),
                                                     "recoveryRequired", "none", record.journalSha256}));
      EXPECT_EQ(site_->index().readRecord(testing::kTransactionId), record)
          << "the count is kept beside the record, which stays the text every helper reads";
      EXPECT_EQ(StoredFailureRuns(*site_), 1);
      // The next run finishes what this one could not.
      EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry).resultCode,
                "completed");
      EXPECT_EQ(site_->storedState(), "completed");
      EXPECT_FALSE(std::filesystem::exists(site_->lockPath()));
    }
  }
}

TEST_F(ResolutionTest, RunsThatKeepFailingForAWhileAreLeftToAPerson) {
  const std::string journal = site_->advance(SitePhase::committed);
  site_->index().createRecord(site_->record(journal, "commitAccepted", "none", "launchPending"));
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  for (std::int64_t run = 1; run < kTransientFailureRunLimit; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const FailedRecordWrite failed(FailedWrite(EIO));
    EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr).resultCode,
              "recoveryRequired");
    EXPECT_EQ(StoredFailureRuns(*site_), run);
  }
  const FailedRecordWrite failed(FailedWrite(EIO));
  EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr).resultCode,
            "manualActionRequired");
  EXPECT_EQ(site_->storedState(), "manualActionRequired");
  EXPECT_EQ(StoredFailureRuns(*site_), kTransientFailureRunLimit);
  // Beside the record, secured as it is.
  struct stat count {};
  struct stat written {};
  ASSERT_EQ(::stat((site_->transactionKeyPath() / "TransientFailureRuns.value").c_str(), &count), 0);
  ASSERT_EQ(::stat((site_->transactionKeyPath() / "Record.value").c_str(), &written), 0);
  EXPECT_EQ(std::make_tuple(count.st_uid, count.st_gid, count.st_mode),
            std::make_tuple(written.st_uid, written.st_gid, written.st_mode));
}

// The last run a passing failure may stop writes the count, then the record that leaves the transaction
// to a person. Stopped at each write, as a kill there would stop it, the next run finds either the run
// not counted (and tries again) or the count at its limit, and finishes what the stopped run decided.
TEST_F(ResolutionTest, ARunStoppedBetweenTheCountAndTheRecordIsFinishedByTheNext) {
  struct StopRow {
    const char* name;
    std::string_view stopAt;  // the value whose write stops, the record's second write for "Record"
    std::int64_t countAfter;
    const char* stateAfter;
    const char* nextCode;
  };
  const std::vector<StopRow> rows = {
      {"before the count", "TransientFailureRuns", kTransientFailureRunLimit - 1, "commitAccepted",
       "completed"},
      {"between the count and the record", "Record", kTransientFailureRunLimit, "commitAccepted",
       "manualActionRequired"},
      {"after the record", "", kTransientFailureRunLimit, "manualActionRequired", "manualActionRequired"},
  };
  for (const StopRow& row : rows) {
    SCOPED_TRACE(row.name);
    resetSite();
    const std::string journal = site_->advance(SitePhase::committed);
    site_->index().createRecord(site_->record(journal, "commitAccepted", "none", "launchPending"));
    for (std::int64_t run = 1; run < kTransientFailureRunLimit; ++run) {
      ASSERT_EQ(CountTransientFailureRun(site_->index(), testing::kTransactionId), run);
    }
    {
      // The run's first record write fails for a passing reason; the write named by the row is where
      // the run stops.
      int recordWrites = 0;
      testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename,
                                [&](const std::string& name) {
                                  const int write = name == "Record" ? ++recordWrites : 0;
                                  if (write == 1) {
                                    FailedWrite(EIO)();
                                  }
                                  if (name == row.stopAt && (name != "Record" || write == 2)) {
                                    throw std::runtime_error("stopped here");
                                  }
                                });
      PersistentRecoveryContext stopped(site_->policy(), site_->roots());
      ResolvePersistentTransaction(stopped, testing::kTransactionId, false, -1, nullptr);
      testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, {});
    }
    EXPECT_EQ(StoredFailureRuns(*site_), row.countAfter);
    EXPECT_EQ(site_->storedState(), row.stateAfter);
    PersistentRecoveryContext next(site_->policy(), site_->roots());
    EXPECT_EQ(ResolvePersistentTransaction(next, testing::kTransactionId, false, -1, nullptr).resultCode,
              row.nextCode);
    EXPECT_EQ(site_->storedState(), row.nextCode);
  }
}
#endif

TEST_F(ResolutionTest, ARecordThatDoesNotExistIsUnavailableAndAnInvalidIdIsRefused) {
  PersistentRecoveryContext context(site_->policy(), site_->roots());
  const core::NativeInstallRecoveryResultV1 result =
      ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr);
  EXPECT_EQ(result, (core::NativeInstallRecoveryResultV1{1, std::string(testing::kTransactionId),
                                                         "helperUnavailable", "none", std::string(64, '0')}));
  EXPECT_THROW(
      ResolvePersistentTransaction(context, "3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F", false, -1, nullptr),
      WindowsPersistentRecoveryError);
}

// An installer transaction whose installed identities nobody can verify (its target does not exist).
PersistentTransactionRecord InstallerRecord(pid_t executor, std::string_view state) {
  PersistentTransactionRecord record = testing::SampleTransactionRecord(testing::kTransactionId, state);
  trust::WindowsInnoTransactionJournal journal = testing::SampleInstallerJournal(false);
  record.transactionKind = "windowsInno";
  record.executorProcessId = static_cast<std::uint64_t>(executor);
  record.executorProcessStartIdentity = transactions::GetProcessStartIdentityById(
      static_cast<std::uint32_t>(executor), platform::SystemProcessStartIdentities());
  journal.ownerProcessId = static_cast<std::uint32_t>(record.executorProcessId);
  journal.ownerProcessStartIdentity = record.executorProcessStartIdentity;
  record.journalCanonical = trust::SerializeInnoTransactionJournal(journal);
  record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
  return record;
}

TEST(InstallerResolutionTest, WaitsForALiveExecutorThenRecordsWhatCannotBeDecided) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
  }
  const testing::PersistentIndexScratch scratch;
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  const PersistentTransactionIndex index(policy, -1, true, scratch.roots());
  testing::ParkedProcess executor([] { return 'r'; });
  index.createRecord(InstallerRecord(executor.pid(), "commitAccepted"));
  PersistentRecoveryContext context(policy, scratch.roots());
  bool retry = false;
  EXPECT_EQ(ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry).resultCode,
            "recoveryRequired");
  EXPECT_TRUE(retry);
  EXPECT_EQ(index.readRecord(testing::kTransactionId)->recordState, "commitAccepted");

  executor.kill();
  const core::NativeInstallRecoveryResultV1 result =
      ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, &retry);
  EXPECT_EQ(result.resultCode, "manualActionRequired");
  EXPECT_FALSE(retry);
  EXPECT_EQ(index.readRecord(testing::kTransactionId)->recordState, "manualActionRequired");
}

}  // namespace
}  // namespace hoistwarden::recovery
