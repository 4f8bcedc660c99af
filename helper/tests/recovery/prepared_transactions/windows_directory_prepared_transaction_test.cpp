#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/sha256_hasher.h"
#include "error_message.h"
#include "platform/access_check.h"
#include "platform/process_credentials.h"
#include "platform/process_start_identity.h"
#include "platform/test_seam.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/persistent_resolver_claim.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/prepared_transactions/protected_host_world.h"
#include "recovery/protected_host/windows_recovery_host_error.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "recovery/tasks/task_world.h"
#include "test_build_hook_table.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_transaction_fault_injector.h"
#include "transactions/windows_transaction_journal_error.h"
#include "transactions/zip_fixture.h"
#include "trust/content_hash_count.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::InstallRequestWorld;

constexpr const char* kManifest = R"({"version":"1.5.0"})";

std::string Sha256(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
}

// A protected directory replacement of the installed application by a restaged signed ZIP whose program
// is the new build, with a SYSTEM task store, its runner and a recovery host program below the test root.
class DirectoryPreparedTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    host_.emplace(world_, transactionId_);
    const std::filesystem::path root = world_.signing().systemRoot();

    // The new build: the same program signed again with a marker appended before signing.
    const std::filesystem::path plain = root / "new-build";
    std::filesystem::copy_file("/bin/sleep", plain);
    std::ofstream(plain, std::ios::app) << "new build";
    ASSERT_TRUE(world_.signing().sign(plain.string(), (root / "new-build.signed").string()));
    newProgram_ = testing::ReadText(root / "new-build.signed");

    // The application's stage: the caller's own folder in a folder of the caller's.
    stage_ = root / "stages" / "verna_lift_stage_x";
    host_->makeFolders(stage_);
    ::chown(stage_.parent_path().c_str(), world_.user().uid(), world_.user().gid());
    ::chown(stage_.c_str(), world_.user().uid(), world_.user().gid());
    artifact_ = testing::BuildZipFixture({{"bin/", "", 0, testing::kUnixDirectoryEntry},
                                          {"bin/glowmere", newProgram_, 0, 0100755U << 16},
                                          {"data.txt", "payload data\n", 0, testing::kUnixRegularFile}});
    std::ofstream(stage_ / ".verna_lift_artifact.zip", std::ios::binary) << artifact_;
  }

  core::NativeInstallRequestV1 request() const {
    core::NativeInstallRequestV1 request = world_.request();
    request.signedDescriptor.canonicalSha256 = Sha256(kManifest);
    request.stage.provenanceSha256 = std::string(64, 'e');
    request.stage.artifactSha256 = Sha256(artifact_);
    request.stage.artifactLength = static_cast<std::int64_t>(artifact_.size());
    return request;
  }

  // The restage and the transaction over it, as the authorizer makes them.
  std::unique_ptr<WindowsDirectoryPreparedTransaction> transaction(
      std::uint32_t hostTimeout = testing::kReadyHostTimeoutMilliseconds) {
    const core::NativeInstallRequestV1 sent = request();
    platform::CredentialSnapshot caller;
    EXPECT_EQ(platform::CredentialsOfProcess(world_.caller(), caller), 0);
    const transactions::PinnedDirectory parent =
        transactions::PinDirectoryPath(world_.installRoot().string());
    transactions::ArchiveRestageResult restage =
        transactions::RestageSignedArchive({.stage = transactions::PinDirectoryPath(stage_.string()).handle,
                                            .restageParent = parent,
                                            .transactionId = transactionId_,
                                            .packageId = sent.packageId,
                                            .descriptorSha256 = sent.signedDescriptor.canonicalSha256,
                                            .artifactSha256 = sent.stage.artifactSha256,
                                            .artifactLength = sent.stage.artifactLength,
                                            .releaseManifestText = kManifest,
                                            .authority = transactions::RestageAuthority::installerProtected,
                                            .caller = &caller,
                                            .limits = transactions::kArchiveRestageHardBounds,
                                            .clock = platform::SystemClock()});
    transactions::PayloadIdentity expected = trust::BuildExpectedPayloadIdentity(
        sent, restage.payloadSeal().seal, restage.payloadSealSha256(), world_.policy());
    return std::make_unique<WindowsDirectoryPreparedTransaction>(
        DirectoryReplacement{.target = world_.target().string(),
                             .restage = std::move(restage),
                             .transactionId = transactionId_,
                             .expected = std::move(expected),
                             .policy = world_.policy(),
                             .caller = world_.caller()},
        host_->endpoint(), hostTimeout);
  }

  std::optional<PersistentTransactionRecord> record() const { return host_->record(); }

  std::string prepareWithReadyHost(WindowsDirectoryPreparedTransaction& transaction) {
    std::string journal;
    EXPECT_EQ(host_->prepareWithReadyHost([&] { journal = transaction.prepare(); }), testing::kNoError);
    return journal;
  }

  std::string taskPath() const { return host_->taskPath(); }

  void expectThePayloadStaysThenTheRecoveryRollsBack(const std::set<std::string>& before) const;

  // The recovery's resolution of the transaction, as its host runs it.
  core::NativeInstallRecoveryResultV1 resolve() const {
    const trust::WindowsHelperPolicy policy = world_.policy();
    PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
    return ResolvePersistentTransaction(context, transactionId_, false, -1, nullptr);
  }

  // Tests running side by side need transactions, and so recovery tasks, of their own.
  const std::string transactionId_ = testing::RandomTransactionId();
  InstallRequestWorld world_;
  std::optional<testing::ProtectedHostWorld> host_;
  std::filesystem::path stage_;
  std::string newProgram_;
  std::string artifact_;
};

TEST_F(DirectoryPreparedTransactionTest, PreparesCommitsAndRelaunchesTheNewBuildOnce) {
  // Every check of the new program takes over its first capture; the relaunch proves it on its own.
  const testing::ContentHashCount programHashes(
      [this](const std::string& path) { return testing::ReadText(path) == newProgram_; });
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  const std::string journal = prepareWithReadyHost(*prepared);
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "prepared");
  EXPECT_EQ(record()->journalCanonical, journal);
  EXPECT_NE(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is registered";

  prepared->acceptCommit();
  EXPECT_EQ(record()->recordState, "commitAccepted");
  prepared->commitAfterExit();
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.verifiedOutcome, "newTarget");
  EXPECT_EQ(done.relaunchState, "launched");
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), newProgram_);
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is removed";
  EXPECT_EQ(programHashes.count(), 2);
}

// The names in the installation's folder.
std::set<std::string> NamesBeside(const InstallRequestWorld& world) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(world.installRoot())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A prepare that fails after the record exists: how, the error it raises and the events from its
// failure on.
struct FailedPrepare {
  const char* name;
  std::uint32_t hostTimeout;
  // Holds the target as another transaction's lock does.
  bool targetHeld;
  // What HOISTWARDEN_TEST_FAIL_AT names while the prepare runs; none when null.
  const char* failAt;
  std::string_view error;
  std::vector<std::uint32_t> events;
};

void PrintTo(const FailedPrepare& failed, std::ostream* out) {
  *out << failed.name;
}

// Sets HOISTWARDEN_TEST_FAIL_AT while it lives.
class FailAt {
 public:
  explicit FailAt(const char* point) : set_(point != nullptr) {
    if (set_) {
      ::setenv("HOISTWARDEN_TEST_FAIL_AT", point, 1);
    }
  }
  FailAt(const FailAt&) = delete;
  FailAt& operator=(const FailAt&) = delete;
  ~FailAt() {
    if (set_) {
      ::unsetenv("HOISTWARDEN_TEST_FAIL_AT");
    }
  }

 private:
  bool set_;
};

class FailedPrepareTest : public DirectoryPreparedTransactionTest,
                          public ::testing::WithParamInterface<FailedPrepare> {};

TEST_P(FailedPrepareTest, EndsRolledBackWithTheTaskRemovedAndNothingLeft) {
  const FailedPrepare& failed = GetParam();
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::filesystem::path heldLock =
      world_.installRoot() /
      transactions::DeriveJournalFileNames(world_.target().filename().string(), transactionId_)
          .targetLockName;
  if (failed.targetHeld) {
    std::ofstream(heldLock) << testing::RandomTransactionId();
  }
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction(failed.hostTimeout);
  testing::RecordingEventSink events;
  std::string error;
  {
    const FailAt failAt(failed.failAt);
    error = failed.hostTimeout == testing::kReadyHostTimeoutMilliseconds
                ? host_->prepareWithReadyHost([&] { prepared->prepare(); })
                : ErrorMessage<std::exception>([&] { prepared->prepare(); });
  }
  EXPECT_EQ(error.substr(0, failed.error.size()), failed.error);
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is removed";
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : events.events) {
    ids.push_back(event.id);
  }
  const auto failure = std::find(ids.begin(), ids.end(), failed.events.front());
  ASSERT_NE(failure, ids.end()) << ::testing::PrintToString(ids);
  EXPECT_EQ(std::vector<std::uint32_t>(failure, ids.end()), failed.events);
  prepared.reset();
  EXPECT_EQ(NamesBeside(world_), before) << "nothing of the transaction stays beside the target";
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedPrepareTest,
    ::testing::Values(FailedPrepare{"HostNotReadyInTime",
                                    300,
                                    false,
                                    nullptr,
                                    "Task Scheduler recovery host startup timed out",
                                    {1058, 1010, 1011}},
                      FailedPrepare{"TargetHeldByAnotherTransaction",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    true,
                                    nullptr,
                                    "exclusive target lock acquisition failed: ",
                                    {1036, 1010, 1011}},
                      FailedPrepare{"TargetLockFlushFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "targetLockFlush",
                                    "exclusive target lock acquisition failed: ",
                                    {1036, 1010, 1011}},
                      // The record's key is published; the flush of the index after it fails.
                      FailedPrepare{"IndexFlushAfterTheRecordFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "transactionIndexFlush",
                                    persistent_message::kTransactionClaimFlushFailed,
                                    {1010, 1011}},
                      // The stage was moved to its prepared name: the cancel moves it back, and the sweep
                      // after it removes it (1014).
                      FailedPrepare{"PreparedRecordWriteFails",
                                    testing::kReadyHostTimeoutMilliseconds,
                                    false,
                                    "preparedRecordWrite",
                                    persistent_message::kRecordFlushFailed,
                                    {1010, 1011, 1014}}),
    [](const ::testing::TestParamInfo<FailedPrepare>& info) { return info.param.name; });

// Fails the first journal write's flush as FlushFileBuffers failing with EIO would.
class JournalFlushFailure final : public transactions::WindowsTransactionFaultInjector {
 public:
  using transactions::WindowsTransactionFaultInjector::checkpoint;
  void checkpoint(transactions::TransactionCheckpoint point) override {
    if (point == transactions::TransactionCheckpoint::nextWritten && !failed) {
      failed = true;
      transactions::RequireSystemSuccess(EIO, transactions::journal_message::kJournalFlushFailed);
    }
  }
  bool failed = false;
};

// After a cancel that stopped, the restaged payload stays beside the target for the recovery; the
// recovery then rolls the transaction back and nothing of it is left.
void DirectoryPreparedTransactionTest::expectThePayloadStaysThenTheRecoveryRollsBack(
    const std::set<std::string>& before) const {
  const std::set<std::string> left = NamesBeside(world_);
  EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
    return name.starts_with("verna_lift_stage_") && !before.contains(name);
  })) << ::testing::PrintToString(left);
  const core::NativeInstallRecoveryResultV1 resolved = resolve();
  EXPECT_EQ(resolved.resultCode, "rolledBack");
  EXPECT_EQ(resolved.verifiedOutcome, "oldTarget");
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
  EXPECT_EQ(NamesBeside(world_), before) << "nothing of the transaction stays beside the target";
}

// A cancel of a failed prepare that cannot write its first record reports its failure and leaves the
// record and the restaged payload for the recovery; the prepare's own error goes on.
TEST_F(DirectoryPreparedTransactionTest, ACancelThatStopsIsReportedAndKeepsThePayload) {
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  testing::RecordingEventSink events;
  // The flush of the target lock fails, and the cancel's write of the record then fails too.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename,
                            [](const std::string& value) {
                              if (value == "Record") {
                                throw std::runtime_error("the record cannot be written");
                              }
                            });
  std::string error;
  {
    const FailAt failAt("targetLockFlush");
    error = host_->prepareWithReadyHost([&] { prepared->prepare(); });
  }
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenRegistryValueFlushAndRename, {});
  EXPECT_TRUE(error.starts_with("exclusive target lock acquisition failed: ")) << error;
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : events.events) {
    ids.push_back(event.id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1036, 1012}));
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "preparing");
  prepared.reset();
  expectThePayloadStaysThenTheRecoveryRollsBack(before);
}

// The flush of the prepared journal fails as an EIO would: with a journal written, the cancel is no
// longer the prepare's to finish and stops, leaving the record and the stage to the recovery. The helper
// then exits (the prepare runs in a child that ends), and the recovery's journaled rollback ends the
// transaction.
TEST_F(DirectoryPreparedTransactionTest, AJournalFlushThatFailsInPrepareIsRolledBackByTheRecovery) {
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::set<std::string> before = NamesBeside(world_);
  testing::ScriptedChild helper([&](const testing::ScriptedChild::Control&) -> std::string {
    std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
    testing::RecordingEventSink events;
    JournalFlushFailure failure;
    std::string error;
    {
      const platform::ScopedTestSeam<transactions::WindowsTransactionFaultInjector> installed(failure);
      error = host_->prepareWithReadyHost([&] { prepared->prepare(); });
    }
    std::string report = (failure.failed ? "failed " : "not failed ") + error + " |";
    for (const testing::RecordedEvent& event : events.events) {
      report += " " + std::to_string(event.id);
    }
    return report;
  });
  const std::string report = helper.finish();
  EXPECT_TRUE(report.starts_with("failed " + std::string(transactions::journal_message::kJournalFlushFailed)))
      << report;
  EXPECT_TRUE(report.ends_with(" 1012")) << "the cancel stopped: " << report;
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->recordState, "cancelling");
  expectThePayloadStaysThenTheRecoveryRollsBack(before);
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
}

TEST_F(DirectoryPreparedTransactionTest, CancelAfterAcceptedCommitRollsBackAndRemovesTheTask) {
  const std::string oldProgram = testing::ReadText(world_.target() / testing::kInstallExecutable);
  const std::set<std::string> before = NamesBeside(world_);
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  prepareWithReadyHost(*prepared);
  prepared->acceptCommit();
  prepared->cancel();
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), oldProgram);
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1);
  // Nothing of the restage stays beside the target: not the payload the cancel moved back either.
  EXPECT_EQ(NamesBeside(world_), before);
}

TEST_F(DirectoryPreparedTransactionTest, AClaimHeldByAnotherLiveResolverLeavesTheSwapAndLaunchesNothing) {
  std::unique_ptr<WindowsDirectoryPreparedTransaction> prepared = transaction();
  prepareWithReadyHost(*prepared);
  prepared->acceptCommit();
  // A recovery host that still runs (here: the running application's process) claimed the transaction.
  std::int64_t startIdentity = 0;
  ASSERT_EQ(platform::ReadPidfdStartIdentity(world_.caller(), startIdentity), 0);
  const PersistentResolverClaim other{
      .transactionId = transactionId_,
      .resolverProcessId = static_cast<std::uint64_t>(world_.request().caller.processId),
      .resolverProcessStartIdentity = startIdentity,
      .callerProcessId = static_cast<std::uint64_t>(world_.request().caller.processId),
      .callerProcessStartIdentity = startIdentity,
      .claimNonce = std::string(43, 'C'),
      .state = "claimed"};
  ASSERT_EQ(AcquireResolverClaim(PersistentTransactionIndex(world_.policy(), world_.caller(), false,
                                                            platform::CurrentSystemRoots()),
                                 other),
            0);

  EXPECT_EQ(ErrorMessage<trust::WindowsRelaunchError>([&] { prepared->commitAfterExit(); }),
            protected_relaunch_message::kOwnedByAnotherResolver);
  EXPECT_EQ(testing::ReadText(world_.target() / testing::kInstallExecutable), newProgram_);
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(record()->relaunchState, "launchPending") << "nothing was launched";
}

}  // namespace
}  // namespace hoistwarden::recovery
