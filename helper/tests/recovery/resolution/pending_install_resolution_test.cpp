/*
 * Checks the two requests an application makes about its own transaction: asking for its status,
 * which changes nothing, and asking for it to be resolved once the application has exited. A real
 * process run by a throwaway user plays the application, and its pidfd goes into the recovery
 * context that identifies the caller. For a resolution the order matters: the status is
 * acknowledged first, the acknowledgement ends the caller, and only then does the work on the
 * target begin. Substitute clocks record the waits for a busy target lock, so five minutes of
 * retries can be checked without spending them.
 */
#include "recovery/resolution/pending_install_resolution.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "fakes/fake_clock.h"
#include "platform/owned_handle.h"
#include "recovery/checks/recovery_site.h"
#include "recovery/persistent_records/parked_process.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/resolution/persistent_transaction_query.h"
#include "throwaway_user.h"
#include "transactions/pinned_directory.h"
#include "transactions/process_start_identity_lookup.h"
#include "transactions/restage_control_record.h"
#include "transactions/restage_test_support.h"

namespace hoistwarden::recovery {
namespace {

using testing::SitePhase;
using namespace testing::disk_states;
using Status = core::NativeInstallTransactionStatusV1;

// The application asking over the pipe: a program of the test's choice (the installed one, as a
// rule), run by `user` until the test ends it. A caller must not be able to write the index, which
// rules out root.
class ApplicationCaller {
 public:
  // Forks, gives up root in the child and runs the program there. The constructor waits until the
  // child shows that program as its executable, so that a test does not present a caller that is
  // still a copy of the test itself.
  ApplicationCaller(const testing::ThrowawayUser& user, const std::filesystem::path& program) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // The groups go first and the user id last, because a process that is no longer root may not
      // change its groups. Setting the real, effective and saved ids together leaves no way back
      // to root.
      if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
          ::setresuid(user.uid(), user.uid(), user.uid()) == 0) {
        ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    // The child has not been reaped yet, so its id cannot have passed to another process when the
    // pidfd is opened.
    pidfd_ = platform::OwnedHandle(testing::OpenPidfd(pid_));
    // The link under /proc holds a path with its symbolic links resolved, so the expected path has
    // to be resolved as well for the comparison to match.
    const std::filesystem::path expected = std::filesystem::canonical(program);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    // Until the exec succeeds, the link names the test binary. A failed read gives an empty path,
    // which counts as not ready, and the loop ends after 30 seconds in either case.
    while (std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) != expected &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  // A copy would kill and reap the same process a second time.
  ApplicationCaller(const ApplicationCaller&) = delete;
  ApplicationCaller& operator=(const ApplicationCaller&) = delete;
  ~ApplicationCaller() { end(); }

  int pidfd() const { return pidfd_.get(); }
  // May be called more than once: the acknowledgement ends the caller early and the destructor
  // calls this again. The check for a positive id also matters after a failed fork, since kill
  // with -1 would signal every process the test may reach. Reaping makes sure the process is gone
  // on return.
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  // Stays open after end(), so contexts and launchers built from its number can still refer to the
  // process that has exited.
  platform::OwnedHandle pidfd_;
};

// Both the installed and the staged program stand for the running application, which a throwaway
// user runs.
class TransactionQueryTest : public testing::RecoverySiteTest {
 protected:
  void SetUp() override {
    RecoverySiteTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the site is used.
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(user_.made());
    // The throwaway user has to be able to pass through the scratch directory to run the program
    // inside it.
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms(0755));
  }
  // The caller starts its program with the argument 600, which keeps sleep running far longer than
  // a test needs.
  std::filesystem::path newProgram() const override { return "/bin/sleep"; }

  testing::ThrowawayUser user_;
};

// The state in the answer comes from the record or from the durable journal, depending on the row.
// With the record at commitAccepted, the disk kJournalTargetActivated answers targetActivated
// while kNewTree answers prepared. For a completed record the relaunch state sets the code:
// launched gives completed and launchAttempting gives relaunchFailure.
TEST_F(TransactionQueryTest, AnswersFromTheRecordAndTheDurableJournalWithoutChangingThem) {
  struct Row {
    const testing::Disk& disk;
    const char* record;
    const char* outcome;
    const char* relaunch;
    const char* state;
    const char* code;
  };
  const std::vector<Row> rows = {
      {kJournalPrepared, "prepared", "none", "notRequested", "prepared", "recoveryRequired"},
      {kJournalTargetActivated, "commitAccepted", "none", "launchPending", "targetActivated",
       "recoveryRequired"},
      {kJournalCompleted, "commitAccepted", "none", "launchPending", "targetActivated", "recoveryRequired"},
      {kNewTree, "commitAccepted", "none", "launchPending", "prepared", "recoveryRequired"},
      {kNewTree, "completedCleanupPending", "newTarget", "launchPending", "targetActivated",
       "recoveryRequired"},
      {kOldTree, "rolledBackCleanupPending", "oldTarget", "notRequested", "prepared", "recoveryRequired"},
      {kNewTree, "completed", "newTarget", "launched", "completed", "completed"},
      {kNewTree, "completed", "newTarget", "launchAttempting", "completed", "relaunchFailure"},
      {kOldTree, "rolledBack", "oldTarget", "notRequested", "rolledBack", "rolledBack"},
      {kJournalPrepared, "manualActionRequired", "none", "notRequested", "manualActionRequired",
       "manualActionRequired"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.disk.name) + ", record " + row.record + "/" + row.relaunch);
    resetSite();
    const std::string journal = site_->advance(row.disk.phase, row.disk.crash);
    const PersistentTransactionRecord record = site_->record(journal, row.record, row.outcome, row.relaunch);
    site_->index().createRecord(record);
    row.disk.after(*site_);
    // Started only after the disk took its final form, so the caller runs the program that is at
    // the target now.
    ApplicationCaller caller(user_, site_->targetPath() / "bin" / "app");
    PersistentRecoveryContext context(site_->policy(), caller.pidfd(), site_->roots());
    EXPECT_EQ(QueryPersistentTransactionStatus(context, testing::kTransactionId),
              (Status{1, std::string(testing::kTransactionId), row.state, row.code, record.journalSha256}));
    // Comparing the whole record shows that the query did not write to it.
    EXPECT_EQ(site_->index().readRecord(testing::kTransactionId), record);
  }
}

// Two refusals with different codes: a caller at the target asking about an id without a record,
// then a caller outside the target asking about one that has a record.
TEST_F(TransactionQueryTest, AnUnknownTransactionOrAForeignCallerLearnsNothing) {
  ApplicationCaller caller(user_, site_->targetPath() / "bin" / "app");
  PersistentRecoveryContext context(site_->policy(), caller.pidfd(), site_->roots());
  const std::string zeros(64, '0');
  EXPECT_EQ(
      QueryPersistentTransactionStatus(context, testing::kTransactionId),
      (Status{1, std::string(testing::kTransactionId), "manualActionRequired", "helperUnavailable", zeros}));

  const std::string journal = site_->advance(SitePhase::prepared);
  site_->index().createRecord(site_->record(journal, "prepared"));
  // The application's signed program, started from a copy outside the target.
  const std::filesystem::path copy = scratch_.path() / "copy";
  std::filesystem::copy_file(site_->targetPath() / "bin" / "app", copy);
  ApplicationCaller outside(user_, copy);
  PersistentRecoveryContext outsideContext(site_->policy(), outside.pidfd(), site_->roots());
  // The record exists and has a real digest, but the answer carries zeros and no real state, so
  // this caller cannot learn either.
  EXPECT_EQ(
      QueryPersistentTransactionStatus(outsideContext, testing::kTransactionId),
      (Status{1, std::string(testing::kTransactionId), "manualActionRequired", "journalCorrupt", zeros}));
}

// A helper killed in its restage, before it wrote the transaction's record, left the restage's record
// and payload beside the target, and the index knows nothing of the transaction the application asks
// about at its next start. What that restage left goes then; the restage of a transaction that is still
// open keeps its objects.
TEST_F(TransactionQueryTest, TheNextStartRemovesWhatARestageLeftBeforeItsTransactionHadARecord) {
  const std::filesystem::path parent = std::filesystem::canonical(site_->parentPath());
  const std::string open = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
  // Only this transaction gets a record in the index. The one the application asks about has none,
  // and that is the difference the cleanup has to act on.
  site_->index().createRecord(testing::SampleTransactionRecord(open, "prepared"));
  // Both restages leave the same kinds of object under different ids and nonces, so a cleanup that
  // went by kind alone would also remove those of the open transaction.
  const std::vector<std::pair<std::string, std::string>> restages = {
      {std::string(testing::kTransactionId), "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
      {open, "9a6b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"}};
  const auto authority = transactions::RestageAuthority::installerProtected;
  for (const auto& [id, nonce] : restages) {
    // The record's handle closes at once: the restage that wrote it is dead.
    transactions::WriteRestageControlRecord(
        transactions::PinDirectoryPath(parent.string()).handle,
        {id, nonce, testing::kRestagePackageId, testing::kRestageDescriptorSha, testing::kRestageArtifactSha,
         std::string(transactions::kInstallerProtectedText)},
        authority, nullptr, transactions::BuildRestageCreateSecurityDescriptor(authority, nullptr));
    const std::filesystem::path payload = parent / transactions::RestagePayloadDirectoryName(nonce);
    std::filesystem::create_directories(payload / "bin");
    testing::WriteText(payload / "bin" / "tool", "tool");
    for (const std::filesystem::path& path : {payload, payload / "bin", payload / "bin" / "tool"}) {
      testing::MarkProtected(path);
    }
  }
  const trust::WindowsHelperPolicy policy = testing::SignedPayloadPolicy(parent.string());
  ApplicationCaller caller(user_, site_->targetPath() / "bin" / "app");
  PersistentRecoveryContext context(policy, caller.pidfd(), site_->roots());
  testing::RecordingLauncher launcher;
  // The acknowledgement ends the caller, which lets the resolution get past its wait for the exit.
  const Status status = ResolvePendingInstallAfterExit(
      context, testing::kTransactionId, [&](const Status&) { caller.end(); }, launcher,
      platform::SystemClock());
  // There is still nothing to resolve without a record, so the answer stays helperUnavailable even
  // though the leftovers were removed.
  EXPECT_EQ(status.resultCode, "helperUnavailable");
  for (const auto& [id, nonce] : restages) {
    SCOPED_TRACE(id);
    // The control record and its payload directory have to share one fate: both stay for the open
    // transaction and both go for the other.
    const bool kept = id == open;
    EXPECT_EQ(std::filesystem::exists(parent / transactions::RestageControlRecordName(id)), kept);
    EXPECT_EQ(std::filesystem::exists(parent / transactions::RestagePayloadDirectoryName(nonce)), kept);
  }
}

// A clock that runs `action` at its `when`-th sleep.
class ActingClock final : public platform::Clock {
 public:
  ActingClock(int when, std::function<void()> action) : when_(when), action_(std::move(action)) {}
  std::chrono::steady_clock::time_point now() const noexcept override { return clock_.now(); }
  // The wait is recorded before the count is compared, so with 3 the action runs at the end of the
  // third sleep. The test for equality keeps it from running again on later sleeps.
  void sleepFor(std::chrono::milliseconds duration) const noexcept override {
    clock_.sleepFor(duration);
    if (static_cast<int>(clock_.waits.size()) == when_) {
      action_();
    }
  }
  std::int64_t unixMilliseconds() const noexcept override { return clock_.unixMilliseconds(); }
  const std::vector<std::chrono::milliseconds>& waits() const { return clock_.waits; }

 private:
  testing::FakeClock clock_;
  int when_;
  std::function<void()> action_;
};

// A pending install whose commit was accepted, its stage beside the target, the target lock held by a
// live process; the application (the old program, run by a throwaway user) asks to resolve it. The
// relaunched program, run by that user, counts its starts in a file the user may write.
class ResolutionAfterExitTest : public testing::CountingRecoverySiteTest {
 protected:
  // The steps depend on each other: the record needs the journal, the lock has to be held before a
  // resolution starts, and the context and launcher need the pidfd of a caller that is running.
  void SetUp() override {
    CountingRecoverySiteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(user_.made());
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms(0755));
    // The user cannot create a file in a scratch directory that only its owner may write to, so
    // the counter is made here and handed over. In these tests no launch therefore means an empty
    // file, not a missing one.
    testing::WriteText(counter(), "");
    ASSERT_EQ(::chown(counter().c_str(), user_.uid(), user_.gid()), 0);
    const std::string journal = site_->advance(SitePhase::prepared);
    record_ = site_->record(journal, "commitAccepted", "none", "launchPending");
    site_->index().createRecord(record_);
    const std::string lock = site_->lockPath().string();
    // Reports h when the lock was taken and f when it was not. The descriptor is left open on
    // purpose, because the flock lasts until the process ends.
    holder_.emplace([lock] {
      const int descriptor = ::open(lock.c_str(), O_RDWR);
      return descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'f';
    });
    ASSERT_EQ(holder_->report(), 'h');
    caller_.emplace(user_, site_->targetPath() / "bin" / "app");
    context_.emplace(site_->policy(), caller_->pidfd(), site_->roots());
    // Made while the caller is still alive, because the caller has exited by the time the relaunch
    // is due.
    launcher_.emplace(caller_->pidfd(), false);
  }

  // Keeps each acknowledged status and then ends the caller. Without that the resolution would go
  // on waiting for an application that does not exit by itself in time.
  Status resolve(const platform::Clock& clock) {
    return ResolvePendingInstallAfterExit(
        *context_, testing::kTransactionId,
        [&](const Status& status) {
          acknowledged_.push_back(status);
          caller_->end();
        },
        *launcher_, clock);
  }

  // Declared first and so destroyed last, after the caller that runs as this user has been ended.
  testing::ThrowawayUser user_;
  PersistentTransactionRecord record_;
  std::optional<testing::ParkedProcess> holder_;
  std::optional<ApplicationCaller> caller_;
  // The context and the launcher are declared after the caller, so they are destroyed before the
  // pidfd they were built from is closed.
  std::optional<PersistentRecoveryContext> context_;
  std::optional<trust::CallerTokenWindowsLauncher> launcher_;
  std::vector<Status> acknowledged_;
};

// The lock is busy through the first waits and its holder is killed at the end of the third, so
// the next attempt succeeds. That gives exactly three waits of 50 ms. The acknowledged status
// still says recoveryRequired, because it is sent before the work starts.
TEST_F(ResolutionAfterExitTest, ResolvesOnceTheOwnerOfTheLockIsGoneAndRelaunchesOnce) {
  const ActingClock clock(3, [this] { holder_->kill(); });
  const Status status = resolve(clock);
  ASSERT_EQ(acknowledged_.size(), 1U);
  EXPECT_EQ(acknowledged_.front(), (Status{1, std::string(testing::kTransactionId), "prepared",
                                           "recoveryRequired", record_.journalSha256}));
  EXPECT_EQ(status, (Status{1, std::string(testing::kTransactionId), "completed", "completed",
                            record_.journalSha256}));
  EXPECT_EQ(clock.waits(), std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(50)));
  EXPECT_EQ(awaitLaunches(1), "launched\n");
  EXPECT_EQ(site_->index().readRecord(testing::kTransactionId)->relaunchState, "launched");
}

// Nothing ends the lock holder here, so the retries use up the whole allowance: 300000 ms, which
// is 6000 waits if each lasts the full 50 ms. A wait may be shorter, but the sum has to match
// exactly.
TEST_F(ResolutionAfterExitTest, GivesUpAfterFiveMinutesOfABusyTargetAndStartsNothing) {
  const testing::FakeClock clock;
  const Status status = resolve(clock);
  EXPECT_EQ(status, (Status{1, std::string(testing::kTransactionId), "prepared", "recoveryRequired",
                            record_.journalSha256}));
  std::chrono::milliseconds slept{};
  for (const std::chrono::milliseconds wait : clock.waits) {
    EXPECT_LE(wait.count(), 50);
    slept += wait;
  }
  EXPECT_EQ(slept.count(), 300000);
  // Giving up leaves the accepted commit and the pending relaunch as they were, so a later
  // recovery can still finish both.
  EXPECT_EQ(site_->storedState(), "commitAccepted");
  EXPECT_EQ(site_->index().readRecord(testing::kTransactionId)->relaunchState, "launchPending");
  EXPECT_EQ(testing::ReadText(counter()), "");
}

TEST_F(ResolutionAfterExitTest, AConsumedClaimIsReportedBeforeTheCallerLeaves) {
  // The claim carries this test process's own start identity, so it names a resolver that is
  // alive.
  const PersistentResolverClaim consumed =
      NewResolverClaim(testing::kTransactionId,
                       transactions::GetProcessStartIdentityById(platform::CurrentProcessId(),
                                                                 platform::SystemProcessStartIdentities()),
                       record_.callerProcessId, record_.callerProcessStartIdentity);
  ASSERT_EQ(AcquireResolverClaim(site_->index(), consumed), 0);
  // A claim has to be acquired before it can be consumed, and both steps are checked so that the
  // resolution below really meets a consumed one.
  ASSERT_TRUE(ConsumeResolverClaim(site_->index(), consumed));
  const testing::FakeClock clock;
  const Status expected{1, std::string(testing::kTransactionId), "manualActionRequired", "journalCorrupt",
                        std::string(64, '0')};
  // The status returned is the same one the caller was told, so the application learns of the
  // refusal before it exits.
  EXPECT_EQ(resolve(clock), expected);
  EXPECT_EQ(acknowledged_, std::vector<Status>{expected});
  // The holder still has the lock, so an attempt to take it would have led to at least one
  // recorded wait.
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(site_->storedState(), "commitAccepted");
}

// The braces make an empty function. The refusal depends on that argument alone, so no site,
// record or caller process is set up.
TEST(ResolutionAfterExitArgumentsTest, RefusesAnEmptyAcknowledgement) {
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
  testing::RecordingLauncher launcher;
  EXPECT_THROW(
      ResolvePendingInstallAfterExit(context, testing::kTransactionId, {}, launcher, platform::SystemClock()),
      WindowsPersistentRecoveryError);
}

}  // namespace
}  // namespace hoistwarden::recovery
