// The resolution of a directory transaction whose swap completed before its helper died: the target
// lock taken, the new payload proven at the target (its seal over every file, the signed executable),
// the record moved to "completed" and the lock removed. bench/helper_swap_resolution_compare.sh makes
// the payload, the old installation, the unrelated entries beside them and a test trust store, times
// sha256sum over the payload's files in the same run and prints the ratio; it needs root and a build
// with HOISTWARDEN_TEST_ROOTS, since only such a build reads a trust store and registry other than
// the machine's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_start_identity.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "transactions/directory_replacement_transaction.h"
#include "transactions/payload_seal.h"
#include "transactions/pinned_directory.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/retained_executable_identity.h"
#include "trust/verified_relaunch_plan.h"
#include "trust/windows_helper_policy.h"

namespace {

namespace hw = hoistwarden;

constexpr const char* kDirectoryVariable = "HELPER_SWAP_BENCH_DIR";
constexpr const char* kExecutable = "bin/app";
constexpr const char* kPublisher = "Bench Publisher";
constexpr const char* kPackageId = "com.example.glowmere";
constexpr const char* kTransactionId = "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f";

hw::trust::WindowsHelperPolicy BenchPolicy() {
  const std::string digest(64, 'e');
  return hw::trust::WindowsHelperPolicy({"policy-1", kPackageId, "hoistwarden", "authenticodePublisher",
                                         kPublisher, "authenticodePublisher", kPublisher, digest},
                                        {"/opt"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
                                        {{"directoryReplace", "platformDirectory"}}, 1);
}

// The identity the stage has: what its transaction expects at the target.
hw::transactions::PayloadIdentity IdentityOf(const std::filesystem::path& stage) {
  hw::transactions::PayloadIdentity identity;
  identity.packageId = kPackageId;
  identity.authenticodePublisher = kPublisher;
  identity.packageIdentitySha256 = std::string(64, '1');
  identity.stageProvenanceSha256 = std::string(64, '2');
  identity.artifactSha256 = std::string(64, '3');
  identity.executableRelativePath = kExecutable;
  const hw::platform::FileHandle parent = hw::trust::OpenApplicationParent(stage.parent_path().string());
  std::vector<hw::platform::FileHandle> retained;
  identity.payloadSealSha256 = hw::transactions::ComputePayloadSealAtPath(
                                   parent, stage.filename().string(), identity.packageId,
                                   identity.packageIdentitySha256, identity.artifactSha256, retained)
                                   .payloadSealSha256;
  identity.executableSha256 = hw::trust::OpenFixedExecutable((stage / kExecutable).string()).sha256;
  return identity;
}

// Swaps "app.stage" into "app" below `parent` and returns the prepared journal text.
std::string CompleteSwap(const std::filesystem::path& parent) {
  const hw::transactions::PayloadIdentity expected = IdentityOf(parent / "app.stage");
  const hw::transactions::PinnedDirectory pinned = hw::transactions::PinDirectoryPath(parent.string());
  const hw::platform::FileHandle stage =
      hw::transactions::PinDirectoryPath((parent / "app.stage").string()).handle;
  hw::trust::AuthenticodeWindowsPayloadVerifier verifier(expected);
  hw::transactions::WindowsDirectoryTransaction transaction(
      {.targetParent = pinned,
       .targetName = "app",
       .stageRoot = stage,
       .transactionId = kTransactionId,
       .ownerProcessId = hw::platform::CurrentProcessId(),
       .expectedPayloadIdentity = expected,
       .verifier = verifier,
       .ownerStartIdentity = 1,
       .processes = hw::platform::SystemProcessStartIdentities(),
       .renamer = hw::platform::SystemEntryRenamer(),
       .clock = hw::platform::SystemClock()});
  const std::string journal = transaction.initialJournalSnapshot();
  transaction.prepare();
  transaction.acceptCommit();
  transaction.commit();
  return journal;
}

hw::recovery::PersistentTransactionRecord AcceptedRecord(const std::filesystem::path& parent,
                                                         const hw::trust::WindowsHelperPolicy& policy,
                                                         const std::string& journal) {
  hw::recovery::PersistentTransactionRecord record;
  record.transactionId = kTransactionId;
  record.transactionKind = "directoryReplace";
  record.policyId = policy.texts().policyId;
  record.packageId = kPackageId;
  record.helperEndpointIdentitySha256 = policy.texts().helperSha256;
  record.executorProcessId = hw::platform::CurrentProcessId();
  record.executorProcessStartIdentity = 1;
  record.callerProcessId = hw::platform::CurrentProcessId();
  record.callerProcessStartIdentity = 1;
  record.recoveryReadyNonce = std::string(43, 'N');
  record.targetPathHint = (parent / "app").string();
  record.recordState = "commitAccepted";
  record.verifiedOutcome = "none";
  record.relaunchState = "launchPending";
  record.journalCanonical = journal;
  record.journalSha256 = hw::recovery::PersistentSha256Hex(journal);
  return record;
}

// Each repetition starts from the accepted record, with the swap already done on disk.
void Resolve(benchmark::State& state, const hw::recovery::PersistentTransactionRecord& accepted) {
  const hw::trust::WindowsHelperPolicy policy = BenchPolicy();
  const hw::platform::SystemRoots roots = hw::platform::CurrentSystemRoots();
  const hw::recovery::PersistentTransactionIndex index(policy, -1, true, roots);
  if (!index.readRecord(kTransactionId)) {
    index.createRecord(accepted);
  }
  for (auto _ : state) {
    state.PauseTiming();
    index.writeRecord(accepted);
    hw::recovery::PersistentRecoveryContext context(policy, roots);
    state.ResumeTiming();
    if (hw::recovery::ResolvePersistentTransaction(context, kTransactionId, false, -1, nullptr).resultCode !=
        "completed") {
      state.SkipWithError("the completed swap was not resolved as completed");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv(kDirectoryVariable);
  if (given == nullptr || *given == '\0') {
    std::cerr << kDirectoryVariable
              << " must name an install folder; bench/helper_swap_resolution_compare.sh makes one\n";
    return 2;
  }
  const std::filesystem::path parent(given);
  const hw::recovery::PersistentTransactionRecord accepted =
      AcceptedRecord(parent, BenchPolicy(), CompleteSwap(parent));
  benchmark::RegisterBenchmark("ResolveCompletedSwap", Resolve, accepted)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
