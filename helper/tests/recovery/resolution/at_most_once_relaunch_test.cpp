/*
 * Checks that resolving a transaction starts its application at most once. RunAtMostOnceRelaunch
 * calls four steps in a fixed order: ask for permission, record the attempt, launch, record the
 * outcome. RelaunchResolvedApplication serves as the launch step and goes ahead only when the
 * journal, the recorded result and the files on disk agree. The last test joins both over one
 * stored index, where three processes compete for the same claim and one of them may launch.
 */
#include "recovery/resolution/at_most_once_relaunch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "platform/owned_handle.h"
#include "platform/process_start_identity.h"
#include "recovery/checks/completed_swap_probe.h"
#include "recovery/checks/recovery_site.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/recovery_resolution_messages.h"
#include "transactions/process_start_identity_lookup.h"
#include "trust/verified_relaunch_plan.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::RecoverySite;
using testing::SitePhase;
using Error = WindowsPersistentRecoveryError;
using Checkpoint = transactions::TransactionCheckpoint;

// Only the code and outcome vary between the cases. The transaction id is that of the sample
// records, so the result belongs to the record it is passed with.
core::NativeInstallRecoveryResultV1 Result(std::string_view code, std::string_view outcome) {
  return {1, std::string(testing::kTransactionId), std::string(code), std::string(outcome),
          std::string(64, '0')};
}

TEST(RunAtMostOnceRelaunchTest, RecordsTheAttemptBeforeTheLaunchAndTheOutcomeAfter) {
  struct Row {
    const char* name;
    bool may;
    bool launchRaises;
    RelaunchAttempt result;
    // Holds the steps in the order they ran, so a launch before its recorded attempt would fail
    // the comparison even if each step ran once.
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"declined", false, false, RelaunchAttempt::notAttempted, {"may"}},
      {"launched", true, false, RelaunchAttempt::launched, {"may", "begin", "launch", "outcome 1"}},
      {"launch raised", true, true, RelaunchAttempt::launchFailed, {"may", "begin", "launch", "outcome 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> calls;
    // An exception from the launch step does not leave the driver. It turns into an outcome of
    // false and the result launchFailed, so the attempt stays recorded and is not tried again.
    // When permission is declined, none of the later steps run.
    const RelaunchAttempt result = RunAtMostOnceRelaunch(
        [&] {
          calls.push_back("may");
          return row.may;
        },
        [&] { calls.push_back("begin"); },
        [&] {
          calls.push_back("launch");
          if (row.launchRaises) {
            throw std::runtime_error("no start");
          }
        },
        [&](bool launched) { calls.push_back(launched ? "outcome 1" : "outcome 0"); });
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(calls, row.calls);
  }
}

TEST(RunAtMostOnceRelaunchTest, AFailingBeginOrMissingStepLaunchesNothing) {
  int launches = 0;
  int outcomes = 0;
  const auto may = [] { return true; };
  const auto launch = [&] { ++launches; };
  const auto outcome = [&](bool) { ++outcomes; };
  // An exception from the begin step does pass through unchanged, unlike one from the launch. No
  // attempt was recorded, so there is neither a launch nor an outcome to store.
  EXPECT_EQ(ErrorMessage<Error>([&] {
              RunAtMostOnceRelaunch(
                  may, [] { throw Error("persistent relaunch requires a terminal transaction"); }, launch,
                  outcome);
            }),
            "persistent relaunch requires a terminal transaction");
  int asked = 0;
  const auto counted = [&] {
    ++asked;
    return true;
  };
  const auto begin = [] {};
  // All four steps are checked for presence before the first one is called. Asking for permission
  // may use up a claim, and finding out afterwards that a later step is missing would waste it.
  // That is why asked stays at 0, although three of these calls do pass the counting step.
  EXPECT_EQ(ErrorMessage<Error>([&] { RunAtMostOnceRelaunch({}, begin, launch, outcome); }),
            recovery_resolution_message::kRelaunchDependencyUnavailable);
  EXPECT_EQ(ErrorMessage<Error>([&] { RunAtMostOnceRelaunch(counted, {}, launch, outcome); }),
            recovery_resolution_message::kRelaunchDependencyUnavailable);
  EXPECT_EQ(ErrorMessage<Error>([&] { RunAtMostOnceRelaunch(counted, begin, {}, outcome); }),
            recovery_resolution_message::kRelaunchDependencyUnavailable);
  EXPECT_EQ(ErrorMessage<Error>([&] { RunAtMostOnceRelaunch(counted, begin, launch, {}); }),
            recovery_resolution_message::kRelaunchDependencyUnavailable);
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(outcomes, 0);
  EXPECT_EQ(asked, 0);
}

TEST(RelaunchResolvedApplicationTest,
     AnInstallerTransactionRelaunchesOnlyWhenItsJournalAsksAndTheOutcomeFits) {
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  testing::RecordingLauncher launcher;
  // None of the three pairs of code and outcome fits a relaunch: completed goes with the new
  // target, rolledBack with the old one. The journal's own wish is looked at first, so the same
  // pairs give kInnoRelaunchNotRequested when it does not ask and kInnoOutcomeNotRelaunchable when
  // it does.
  for (const bool relaunch : {false, true}) {
    PersistentTransactionRecord record = testing::SampleTransactionRecord();
    record.transactionKind = "windowsInno";
    record.journalCanonical =
        trust::SerializeInnoTransactionJournal(testing::SampleInstallerJournal(relaunch));
    // The digest has to be computed again for the replaced journal, or the record would no longer
    // match its own content.
    record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
    for (const auto& [code, outcome] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"completed", "oldTarget"}, {"rolledBack", "newTarget"}, {"manualActionRequired", "none"}}) {
      SCOPED_TRACE(std::string(relaunch ? "asked " : "not asked ") + std::string(code) + "/" +
                   std::string(outcome));
      EXPECT_EQ(ErrorMessage<Error>([&] {
                  RelaunchResolvedApplication(record, Result(code, outcome), policy, launcher,
                                              platform::CurrentSystemRoots());
                }),
                relaunch ? recovery_resolution_message::kInnoOutcomeNotRelaunchable
                         : recovery_resolution_message::kInnoRelaunchNotRequested);
    }
  }
  // One launcher serves all six combinations, so an empty list here covers every one of them.
  EXPECT_TRUE(launcher.paths.empty());
}

using RelaunchResolvedDirectoryTest = testing::RecoverySiteTest;

TEST_F(RelaunchResolvedDirectoryTest, LaunchesTheVerifiedProgramOfTheRecordedOutcomeOnly) {
  struct Row {
    const char* name;
    SitePhase phase;
    const char* code;
    const char* outcome;
    std::string_view error;
  };
  // The phase sets what is on disk, while the code and outcome say what the result claims, and a
  // launch needs both to agree. A committed site launches for completed and newTarget, but the
  // same site is refused for completed and oldTarget.
  const std::vector<Row> rows = {
      {"new target", SitePhase::committed, "completed", "newTarget", kNoError},
      {"old target", SitePhase::cancelled, "rolledBack", "oldTarget", kNoError},
      {"completed, but the old target", SitePhase::committed, "completed", "oldTarget",
       recovery_resolution_message::kTopologyNotRelaunchable},
      {"rolled back, but the stage moved in", SitePhase::committed, "rolledBack", "oldTarget",
       recovery_resolution_message::kTopologyNotRelaunchable},
      {"recovery required", SitePhase::prepared, "recoveryRequired", "none",
       recovery_resolution_message::kTopologyNotRelaunchable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Advancing the site moves its directories, so each row needs a fresh one.
    resetSite();
    const std::string journal = site_->advance(row.phase);
    // The record is the same for every row apart from its journal, so the result passed in below
    // is what tells the transaction's end, not the record's own state.
    const PersistentTransactionRecord record =
        site_->record(journal, "commitAccepted", "none", "launchPending");
    testing::RecordingLauncher launcher;
    EXPECT_EQ(ErrorMessage<std::exception>([&] {
                RelaunchResolvedApplication(record, Result(row.code, row.outcome), site_->policy(), launcher,
                                            site_->roots());
              }),
              row.error);
    if (row.error == kNoError) {
      // Both successful rows expect the same path. After a commit the target folder holds the new
      // program, and after a rollback it holds the old one again.
      EXPECT_EQ(
          launcher.paths,
          std::vector<std::string>{std::filesystem::canonical(site_->targetPath() / "bin" / "app").string()});
      EXPECT_EQ(launcher.identities, std::vector<bool>{true});
    } else {
      EXPECT_TRUE(launcher.paths.empty());
    }
  }
}

using ThreeResolverTest = testing::CountingRecoverySiteTest;

// One resolver of the transaction as each of the three callers of the relaunch binds it; returns the
// relaunch attempt's number, "-" when the claim could not be consumed before the driver.
enum class ResolverRow { commitAfterExit, autonomousRecovery, resolutionAfterExit };

std::string ResolveOnce(ResolverRow row, const RecoverySite& site, int callerPidfd, pid_t callerPid) {
  // Each resolver opens its own index on the shared roots, so the processes meet only through what
  // is stored there.
  const PersistentTransactionIndex index(site.policy(), -1, false, site.roots());
  const std::optional<PersistentTransactionRecord> record = index.readRecord(testing::kTransactionId);
  if (!record) {
    return "no record";
  }
  // The claim names the resolver by its process id and start identity, and the caller likewise.
  // The start identity tells a process from a later one that was given the same id.
  const PersistentResolverClaim claim = NewResolverClaim(
      testing::kTransactionId,
      transactions::GetProcessStartIdentityById(::getpid(), platform::SystemProcessStartIdentities()),
      static_cast<std::uint64_t>(callerPid), record->callerProcessStartIdentity);
  // A result other than 0 means the claim was not acquired, and this resolver ends without
  // reaching the driver.
  if (AcquireResolverClaim(index, claim) != 0) {
    return "claim held";
  }
  trust::CallerTokenWindowsLauncher launcher(callerPidfd, false);
  const auto consume = [&] { return ConsumeResolverClaim(index, claim); };
  const auto begin = [&] { BeginPersistentRelaunchAttempt(index, testing::kTransactionId); };
  const auto outcome = [&](bool launched) {
    RecordPersistentRelaunchOutcome(index, testing::kTransactionId, launched);
  };
  const auto resolved = [&] {
    RelaunchResolvedApplication(*record, Result("completed", "newTarget"), site.policy(), launcher,
                                site.roots());
  };
  RelaunchAttempt attempt = RelaunchAttempt::notAttempted;
  switch (row) {
    // This caller verifies the target against the expected values of the site, without going
    // through RelaunchResolvedApplication. The plan holds the launcher, so the single call both
    // verifies the program and starts it.
    case ResolverRow::commitAfterExit:
      attempt = RunAtMostOnceRelaunch(
          consume, begin,
          [&] {
            trust::AuthenticodeWindowsPayloadVerifier verifier(site.expected());
            trust::VerifiedRelaunchPlan(site.expected(), verifier, launcher)
                .VerifyRelaunchExecutable(site.targetPath().string());
          },
          outcome);
      break;
    case ResolverRow::autonomousRecovery:
      attempt = RunAtMostOnceRelaunch(consume, begin, resolved, outcome);
      break;
    case ResolverRow::resolutionAfterExit:
      // Here the claim is consumed before the driver runs, so the permission step below merely
      // returns true. Consuming it there again would ask for a claim that is already used up.
      if (!consume()) {
        return "-";
      }
      attempt = RunAtMostOnceRelaunch([] { return true; }, begin, resolved, outcome);
      break;
  }
  return std::to_string(static_cast<int>(attempt));
}

TEST_F(ThreeResolverTest, ThreeResolversOfOneTransactionStartTheApplicationOnce) {
  const std::string journal = site_->advance(SitePhase::committed);
  // The caller has to stay alive during the test, because its pidfd and start identity are read
  // from the running process.
  testing::ParkedChild caller;
  const platform::OwnedHandle callerPidfd(testing::OpenPidfd(caller.pid()));
  // The transaction is already completed with its relaunch still pending, so all three resolvers
  // find the same single piece of work.
  PersistentTransactionRecord record = site_->record(journal, "completed", "newTarget", "launchPending");
  record.callerProcessId = static_cast<std::uint64_t>(caller.pid());
  record.callerProcessStartIdentity =
      transactions::GetProcessStartIdentityById(caller.pid(), platform::SystemProcessStartIdentities());
  site_->index().createRecord(record);

  std::vector<std::unique_ptr<testing::ScriptedChild>> resolvers;
  for (const ResolverRow row :
       {ResolverRow::commitAfterExit, ResolverRow::autonomousRecovery, ResolverRow::resolutionAfterExit}) {
    resolvers.push_back(
        std::make_unique<testing::ScriptedChild>([&, row](const auto& control) -> std::string {
          // Each child reports that it is ready and then waits. The signals go out only after all
          // three have reported, so the resolvers start close together and do compete for the
          // claim.
          control.announceReady();
          control.awaitSignal();
          try {
            return ResolveOnce(row, *site_, callerPidfd.get(), caller.pid());
          } catch (const std::exception& error) {
            // An error becomes the child's report, since a resolver that loses may well end in one
            // and this must not fail the test.
            return error.what();
          }
        }));
    ASSERT_TRUE(resolvers.back()->awaitReady());
  }
  for (const auto& resolver : resolvers) {
    resolver->signal();
  }
  std::vector<std::string> reports;
  for (const auto& resolver : resolvers) {
    reports.push_back(resolver->finish());
  }
  // Timing decides which resolver wins and how the others lose: with "claim held", "-", another
  // number or an error text. Only the number of reports saying 1 is therefore fixed, not their
  // order or the other texts.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "1"), 1) << ::testing::PrintToString(reports);
  // The application runs as a process of its own and may write its line after the resolvers have
  // finished, hence the wait. A second line would show a second launch.
  EXPECT_EQ(awaitLaunches(1), "launched\n");
  // The record is read again from the index, as the winner stored its outcome from another
  // process. It also shows that no losing resolver has overwritten the launched state.
  const std::optional<PersistentTransactionRecord> after = site_->index().readRecord(testing::kTransactionId);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->relaunchState, "launched");
}

}  // namespace
}  // namespace hoistwarden::recovery
