/*
 * Covers the checks recovery makes on its surroundings and the decisions built on them: whether a
 * recorded process is alive, who holds the transaction lock, whether the target's parent can be
 * opened, when to retry or relaunch, and which run request describes the installed generation.
 * Process and lock tests work on real parked child processes and scratch files, so they depend on
 * kernel behaviour such as flock. The coordination tests pass in lambdas and count the calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "error_message.h"
#include "recovery/checks/pending_recovery_coordination.h"
#include "recovery/checks/persistent_process_probe.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/checks/transaction_lock_probe.h"
#include "recovery/checks/transaction_parent.h"
#include "recovery/persistent_records/parked_process.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/current_generation_run_request.h"
#include "scratch_directory.h"
#include "transactions/pinned_directory.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::ParkedProcess;
using testing::SampleTransactionRecord;
using testing::ScratchDirectory;
using Error = WindowsPersistentRecoveryError;

// It must be as long as testing::kTransactionId, because a lock text of another length is reported
// as unusable and not as foreign.
constexpr std::string_view kOtherId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A failed read is recorded as a test failure and gives 0, so the calling test goes on rather than
// stopping here.
std::int64_t ProbeStartIdentityOf(pid_t pid) {
  std::int64_t identity = 0;
  EXPECT_EQ(platform::SystemProcessStartIdentities().ofProcess(pid, identity), 0);
  return identity;
}

// Start identities that cannot be read: every open is a failure other than "no such process".
class UnreadableIdentities final : public platform::ProcessStartIdentitySource {
 public:
  // The identity argument is left unwritten, so the returned error code is all the caller has to
  // go by.
  int ofProcess(std::int64_t, std::int64_t&) const noexcept override { return EACCES; }
  int ofPidfd(int, std::int64_t&) const noexcept override { return EACCES; }
};

TEST(PersistentProcessProbeTest, AnExecutorIsAliveOnlyAsTheProcessWithItsStartIdentity) {
  ParkedProcess executor([] { return 'r'; });
  // Waiting for the child's report makes sure it is running before its start identity is read.
  ASSERT_EQ(executor.report(), 'r');
  PersistentTransactionRecord record = SampleTransactionRecord();
  record.executorProcessId = static_cast<std::uint64_t>(executor.pid());
  record.executorProcessStartIdentity = ProbeStartIdentityOf(executor.pid());
  EXPECT_TRUE(IsPersistentExecutorAlive(record, platform::SystemProcessStartIdentities()));

  // The process id still belongs to a live process, but the start identity is off by one, as when
  // the id was given to a new process after the executor ended.
  PersistentTransactionRecord recycled = record;
  recycled.executorProcessStartIdentity += 1;
  EXPECT_FALSE(IsPersistentExecutorAlive(recycled, platform::SystemProcessStartIdentities()));

  // The record itself is unchanged, so only the end of the process can turn the answer.
  executor.kill();
  EXPECT_FALSE(IsPersistentExecutorAlive(record, platform::SystemProcessStartIdentities()));
}

TEST(PersistentProcessProbeTest, AProcessThatIsGoneIsNoneAndAnUnreadableOneRaisesWithItsRole) {
  ParkedProcess gone([] { return 'r'; });
  const auto pid = static_cast<std::uint64_t>(gone.pid());
  // This has to be read before the kill, as it cannot be looked up once the process is gone.
  const std::int64_t identity = ProbeStartIdentityOf(gone.pid());
  gone.kill();
  // A process that is gone is an ordinary answer, an invalid handle, while the unreadable one
  // below raises.
  EXPECT_FALSE(
      OpenProcessByIdentity(pid, identity, "caller", platform::SystemProcessStartIdentities()).valid());

  const UnreadableIdentities unreadable;
  for (const std::string_view role : {"executor", "caller", "resolver"}) {
    SCOPED_TRACE(role);
    EXPECT_EQ(ErrorMessage<Error>([&] {
                // The test's own process is certainly alive, so the failure can come only from the
                // identity source. The role does no more than fill in the message, as in
                // "persistent transaction caller cannot be inspected".
                OpenProcessByIdentity(static_cast<std::uint64_t>(::getpid()), 1, role, unreadable);
              }),
              "persistent transaction " + std::string(role) + " cannot be inspected");
  }
}

// A parent directory with the lock files of the sample transaction.
class TransactionLockProbeTest : public ::testing::Test {
 protected:
  TransactionLockProbeTest()
      : names_(transactions::DeriveJournalFileNames("app", testing::kTransactionId)),
        parent_(transactions::PinDirectoryPath(scratch_.path().string()).handle) {}

  std::string lockPath() const { return scratch_ / names_.targetLockName.c_str(); }
  std::string lockNextPath() const { return scratch_ / names_.lockNextName.c_str(); }
  // Opening for output truncates the file, so each table row starts from exactly its own content.
  static void Write(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // parent_ is pinned from the path of scratch_, so scratch_ has to stay declared first.
  ScratchDirectory scratch_;
  transactions::JournalFileNames names_;
  platform::FileHandle parent_;
};

TEST_F(TransactionLockProbeTest, ReportsWhatHoldsTheLock) {
  struct Row {
    const char* name;
    std::string content;
    std::int32_t state;
    bool handle;
  };
  // Length is judged before content: the right id with one newline added is unusable, while a
  // wrong id of the right length is foreign. Only a lock of the right length comes back with a
  // handle.
  const std::vector<Row> rows = {
      {"this transaction's id", std::string(testing::kTransactionId), TransactionLockProbe::bound, true},
      {"another id of equal length", std::string(kOtherId), TransactionLockProbe::foreign, true},
      {"a longer text", std::string(testing::kTransactionId) + "\n", TransactionLockProbe::unusable, false},
      {"an empty file", "", TransactionLockProbe::unusable, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Write(lockPath(), row.content);
    for (const bool create : {false, true}) {
      // The probe lives for one pass of the loop, so its handle is closed before the next pass. A
      // handle still open would make the next probe report busy.
      const TransactionLockProbe probe = ProbeTransactionLock(parent_, names_, create);
      EXPECT_EQ(probe.state, row.state);
      EXPECT_EQ(probe.lock.valid(), row.handle);
      EXPECT_FALSE(probe.created);
    }
    // Asking for creation must not replace a lock that already exists, even one that is foreign or
    // unusable.
    EXPECT_EQ(Read(lockPath()), row.content);
  }
}

TEST_F(TransactionLockProbeTest, ALockHeldByALiveProcessIsBusy) {
  Write(lockPath(), testing::kTransactionId);
  const std::string path = lockPath();
  ParkedProcess holder([&] {
    // A flock belongs to the open file description, so this separate open in the child conflicts
    // with the one the probe makes.
    const int descriptor = ::open(path.c_str(), O_RDWR);
    return descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'f';
  });
  // The report arrives only after flock has been tried, and 'h' means it succeeded, so the probe
  // cannot run ahead of the holder.
  ASSERT_EQ(holder.report(), 'h');
  const TransactionLockProbe probe = ProbeTransactionLock(parent_, names_, true);
  EXPECT_EQ(probe.state, TransactionLockProbe::busy);
  EXPECT_FALSE(probe.lock.valid());

  // The kernel drops the flock when its holder dies, but the file stays with the id in it, so the
  // lock is found as bound without being made anew.
  holder.kill();
  EXPECT_EQ(ProbeTransactionLock(parent_, names_, false).state, TransactionLockProbe::bound);
}

TEST_F(TransactionLockProbeTest, AnAbsentLockIsMadeOnlyWhenAsked) {
  const TransactionLockProbe absent = ProbeTransactionLock(parent_, names_, false);
  EXPECT_EQ(absent.state, TransactionLockProbe::absent);
  EXPECT_FALSE(absent.lock.valid());
  // A probe that was not asked to create must leave no trace on disk.
  EXPECT_FALSE(std::filesystem::exists(lockPath()));

  const TransactionLockProbe created = ProbeTransactionLock(parent_, names_, true);
  EXPECT_EQ(created.state, TransactionLockProbe::bound);
  EXPECT_TRUE(created.created);
  ASSERT_TRUE(created.lock.valid());
  // The text is the bare id without a newline, the only form that a later probe reads as bound.
  EXPECT_EQ(Read(lockPath()), testing::kTransactionId);
  // The lock-next name serves only while the lock is being made and must be free again afterwards.
  EXPECT_FALSE(std::filesystem::exists(lockNextPath()));
  // The made lock stays held: another probe finds it busy.
  EXPECT_EQ(ProbeTransactionLock(parent_, names_, true).state, TransactionLockProbe::busy);
}

TEST_F(TransactionLockProbeTest, AStaleLockNextIsDeletedBeforeTheLockIsMade) {
  // The leftover text differs from the id, so the check on the lock's content below would notice
  // if the old file had been used as it was.
  Write(lockNextPath(), "left by a crash");
  const TransactionLockProbe probe = ProbeTransactionLock(parent_, names_, true);
  EXPECT_EQ(probe.state, TransactionLockProbe::bound);
  EXPECT_TRUE(probe.created);
  EXPECT_EQ(Read(lockPath()), testing::kTransactionId);
  EXPECT_FALSE(std::filesystem::exists(lockNextPath()));
}

TEST_F(TransactionLockProbeTest, ALockThatIsNoFileIsUnusable) {
  std::filesystem::create_directory(lockPath());
  EXPECT_EQ(ProbeTransactionLock(parent_, names_, true).state, TransactionLockProbe::unusable);
  std::filesystem::remove(lockPath());
  // The link dangles. A probe that followed it would take the lock for absent and, with creation
  // allowed, might make a file at the far end.
  std::filesystem::create_symlink("elsewhere", lockPath());
  EXPECT_EQ(ProbeTransactionLock(parent_, names_, true).state, TransactionLockProbe::unusable);
}

TEST(TransactionParentTest, OpensOnlyAPlainDirectoryReachedWithoutLinks) {
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.path() / "real");
  std::filesystem::create_directory_symlink(scratch.path() / "real", scratch.path() / "linked");
  std::ofstream(scratch / "file") << "x";
  // The target itself does not exist; only its parent is opened, so that is no obstacle.
  EXPECT_TRUE(OpenTransactionParent((scratch.path() / "real" / "app").string()).valid());
  struct Row {
    const char* name;
    std::string target;
    std::string_view message;
  };
  // The message separates a parent that does not exist from one that exists but is the wrong kind
  // of thing, a link or a file.
  const std::vector<Row> rows = {
      {"missing parent", (scratch.path() / "missing" / "app").string(),
       recovery_check_message::kParentUnavailable},
      {"linked parent", (scratch.path() / "linked" / "app").string(),
       recovery_check_message::kParentNotAuthoritative},
      {"a file as parent", (scratch.path() / "file" / "app").string(),
       recovery_check_message::kParentNotAuthoritative},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<Error>([&] { OpenTransactionParent(row.target); }), row.message);
  }
}

// The last field is the same 64 zeros in each result, so two results made here are equal exactly
// when their code and outcome are.
core::NativeInstallRecoveryResultV1 ProbeResult(std::string_view code, std::string_view outcome) {
  return {1, std::string(testing::kTransactionId), std::string(code), std::string(outcome),
          std::string(64, '0')};
}

TEST(PendingRecoveryCoordinationTest, AsksForARelaunchOnlyAfterAVerifiedFinalResult) {
  struct Row {
    const char* code;
    const char* outcome;
    bool asked;
  };
  // Code and outcome must agree before a relaunch is considered: completed goes with newTarget and
  // rolledBack with oldTarget. The crossed pairs are refused without asking.
  const std::vector<Row> rows = {
      {"completed", "newTarget", true},        {"rolledBack", "oldTarget", true},
      {"completed", "oldTarget", false},       {"rolledBack", "newTarget", false},
      {"manualActionRequired", "none", false}, {"recoveryRequired", "none", false},
      {"helperUnavailable", "none", false},
  };
  for (const Row& row : rows) {
    // The question must be put equally often whatever the answer is, while the relaunch needs both
    // the question and a yes.
    for (const bool allowed : {false, true}) {
      SCOPED_TRACE(std::string(row.code) + "/" + row.outcome + (allowed ? " allowed" : " refused"));
      int asked = 0;
      const PendingRecoveryOutcome outcome = CoordinatePendingRecovery(
          [&] {
            // The false says that no active owner stands in the way, so the first attempt is
            // already the final one.
            return WindowsPersistentRecoveryAttempt{ProbeResult(row.code, row.outcome), false};
          },
          [] { return true; },
          [&] {
            ++asked;
            return allowed;
          });
      EXPECT_EQ(outcome.result, ProbeResult(row.code, row.outcome));
      EXPECT_EQ(asked, row.asked ? 1 : 0);
      EXPECT_EQ(outcome.relaunch, row.asked && allowed);
    }
  }
}

TEST(PendingRecoveryCoordinationTest, RetriesWhileTheOwnerIsActiveAndRetryAgrees) {
  int attempts = 0;
  int retries = 0;
  const PendingRecoveryOutcome gaveUp = CoordinatePendingRecovery(
      [&] {
        ++attempts;
        return WindowsPersistentRecoveryAttempt{ProbeResult("recoveryRequired", "none"), true};
      },
      [&] { return ++retries < 4; }, [] { return true; });
  // The retry callable agrees at counts 1, 2 and 3 and declines at 4, so the attempts run four
  // times: the first one and one after each yes.
  EXPECT_EQ(attempts, 4);
  // Giving up is no error; the result of the last attempt is handed back as it is.
  EXPECT_EQ(gaveUp.result.resultCode, "recoveryRequired");
  // The relaunch callable would have said yes, but a result that is not final never gets that far.
  EXPECT_FALSE(gaveUp.relaunch);

  attempts = 0;
  const PendingRecoveryOutcome resolved = CoordinatePendingRecovery(
      [&] {
        // Attempts 1 and 2 report an active owner, and attempt 3 brings the final result that ends
        // the loop.
        return ++attempts < 3
                   ? WindowsPersistentRecoveryAttempt{ProbeResult("recoveryRequired", "none"), true}
                   : WindowsPersistentRecoveryAttempt{ProbeResult("completed", "newTarget"), false};
      },
      [] { return true; }, [] { return true; });
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(resolved.result.resultCode, "completed");
  EXPECT_TRUE(resolved.relaunch);
}

TEST(PendingRecoveryCoordinationTest, RefusesMissingCallablesAndATerminalRetryLaterResult) {
  // This attempt contradicts itself by giving a final result while claiming that an owner is still
  // active. It is refused at once, although the retry callable would agree to go on.
  const auto attempt = [] {
    return WindowsPersistentRecoveryAttempt{ProbeResult("completed", "newTarget"), true};
  };
  const auto yes = [] { return true; };
  EXPECT_EQ(ErrorMessage<Error>([&] { CoordinatePendingRecovery(attempt, yes, yes); }),
            recovery_check_message::kActiveOwnerReturnedTerminal);
  EXPECT_EQ(ErrorMessage<Error>([&] { CoordinatePendingRecovery({}, yes, yes); }),
            recovery_check_message::kCoordinationDependencyUnavailable);
  // The attempt here is the contradictory one, so the dependency message also proves that all
  // callables are checked before any attempt runs.
  EXPECT_EQ(ErrorMessage<Error>([&] { CoordinatePendingRecovery(attempt, {}, yes); }),
            recovery_check_message::kCoordinationDependencyUnavailable);
  EXPECT_EQ(ErrorMessage<Error>([&] { CoordinatePendingRecovery(attempt, yes, {}); }),
            recovery_check_message::kCoordinationDependencyUnavailable);
}

TEST(CurrentGenerationRunRequestTest, IsTheDesiredRunWithTheInstalledGenerationsIdentity) {
  const trust::WindowsInnoTransactionJournal journal = testing::SampleInstallerJournal(true);
  // The expected request starts as the desired run, and only the version, build number and
  // executable hash are swapped for those of the installed generation.
  trust::ProtectedInnoRunRequest expected = journal.runRequest();
  expected.version = "1.0.0";
  expected.buildNumber = 10;
  expected.expectation.installedExecutableSha256 = std::string(64, '4');
  const trust::ProtectedInnoRunRequest current = CurrentGenerationRunRequest(journal);
  EXPECT_EQ(current.installerPath, expected.installerPath);
  EXPECT_EQ(current.targetPath, expected.targetPath);
  EXPECT_EQ(current.version, expected.version);
  EXPECT_EQ(current.buildNumber, expected.buildNumber);
  EXPECT_EQ(current.expectation.installedExecutableSha256, expected.expectation.installedExecutableSha256);
  // The relative path is part of the expectation but not of the swapped identity, so it stays as
  // the desired run has it.
  EXPECT_EQ(current.expectation.installedExecutableRelativePath,
            expected.expectation.installedExecutableRelativePath);
}

}  // namespace
}  // namespace hoistwarden::recovery
