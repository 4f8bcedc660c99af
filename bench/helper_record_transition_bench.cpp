// One thousand persistent record transitions (the transaction's lock, read, write, flush) beside one
// thousand writes of the same bytes with fsync and rename into place, and beside the floor of a registry
// value replacement: the same write with the folder flushed after the rename. The three take turns,
// one run each per round, so a change of the machine's or the disk's load between runs reaches all of
// them alike; prints the median and minimum of each and the ratios of the transitions to the plain
// writes (target: <= 1.5x) and to the floor. Needs root: the transaction index is a root-owned registry
// key. Run from a build without sanitizers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/transaction_journal_record.h"
#include "trust/windows_helper_policy.h"

namespace {

namespace fs = std::filesystem;
using hoistwarden::recovery::PersistentTransactionIndex;
using hoistwarden::recovery::PersistentTransactionRecord;

// The benchmark names and the printed labels spell out 1000, so a change here needs the same
// change there.
constexpr int kOperations = 1000;
// An odd count gives the sorted times a true middle element; with an even one medianMilliseconds
// would take the upper of the two middle values.
constexpr int kRounds = 7;
constexpr const char* kTransactionId = "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f";

// The policy id, the package id, the install root and the digest of 64 'e' characters match the
// ones BenchRecord puts in its record, so a change to one side belongs in both.
hoistwarden::trust::WindowsHelperPolicy BenchPolicy() {
  const std::string digest(64, 'e');
  return hoistwarden::trust::WindowsHelperPolicy(
      {"policy-1", "glowmere", "hoistwarden", "authenticodePublisher", "Brightfold Inc",
       "authenticodePublisher", "Brightfold Inc", digest},
      {"/srv/install"}, {"protectedApplication"}, {{"k", "ed25519", "AQ=="}},
      {{"directoryReplace", "platformDirectory"}}, 1);
}

// The seed fills the whole file id, so equal seeds give equal identities and different seeds give
// distinct ones.
hoistwarden::transactions::FileIdentity BenchIdentity(std::uint8_t seed) {
  hoistwarden::transactions::FileIdentity identity;
  identity.volumeSerial = 0x803;
  identity.fileId.fill(seed);
  identity.attributes = hoistwarden::transactions::kFileAttributeDirectory;
  identity.numberOfLinks = 2;
  identity.directory = true;
  return identity;
}

// A prepared record of a directory replacement of "/srv/install/app", with its journal.
PersistentTransactionRecord BenchRecord() {
  // The prepared, backup and lock names are derived from the target name and the transaction id,
  // not written by hand, so they stay consistent with the id used in the record.
  const hoistwarden::transactions::JournalFileNames names =
      hoistwarden::transactions::DeriveJournalFileNames("app", kTransactionId);
  hoistwarden::transactions::WindowsTransactionJournalRecord journal;
  journal.transactionId = kTransactionId;
  journal.ownerProcessId = 4242;
  journal.ownerProcessStartIdentity = 133500000000000000LL;
  journal.targetName = names.targetName;
  journal.originalStageParentPath = "/srv/install";
  journal.originalStageName = "app.stage";
  journal.preparedName = names.preparedName;
  journal.backupName = names.backupName;
  journal.lockName = names.targetLockName;
  // Parent and stage parent share seed 1 because "app" and "app.stage" both lie in "/srv/install";
  // the target and the stage are separate folders and get seeds 2 and 3.
  journal.parentIdentity = BenchIdentity(1);
  journal.stageParentIdentity = BenchIdentity(1);
  journal.targetIdentity = BenchIdentity(2);
  journal.stageIdentity = BenchIdentity(3);
  journal.expectedPayloadIdentity.packageId = "glowmere";
  journal.expectedPayloadIdentity.authenticodePublisher = "Brightfold Inc";
  for (std::string* digest :
       {&journal.expectedPayloadIdentity.packageIdentitySha256,
        &journal.expectedPayloadIdentity.stageProvenanceSha256,
        &journal.expectedPayloadIdentity.artifactSha256, &journal.expectedPayloadIdentity.executableSha256,
        &journal.expectedPayloadIdentity.payloadSealSha256}) {
    *digest = std::string(64, 'a');
  }
  journal.expectedPayloadIdentity.executableRelativePath = "bin/glowmere-app";
  PersistentTransactionRecord record;
  record.transactionId = kTransactionId;
  record.transactionKind = "directoryReplace";
  record.policyId = "policy-1";
  record.packageId = "glowmere";
  record.helperEndpointIdentitySha256 = std::string(64, 'e');
  // Copied from the journal so that the record and its journal name the same executor process.
  record.executorProcessId = journal.ownerProcessId;
  record.executorProcessStartIdentity = journal.ownerProcessStartIdentity;
  record.callerProcessId = 5151;
  record.callerProcessStartIdentity = 77;
  record.recoveryReadyNonce = std::string(43, 'N');
  record.targetPathHint = "/srv/install/app";
  record.recordState = "prepared";
  record.verifiedOutcome = "none";
  record.relaunchState = "notRequested";
  // The journal must be complete by this step: a field set later would be missing from the
  // serialized text and from the digest taken over that text.
  record.journalCanonical = hoistwarden::transactions::SerializeJournalRecord(journal);
  record.journalSha256 = hoistwarden::recovery::PersistentSha256Hex(record.journalCanonical);
  return record;
}

// The folder the contenders write in, on the same file system, removed at the end; each has a folder of
// its own in it.
struct BenchFolder {
  BenchFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string of its own;
    // the path is taken over only when the folder was made.
    std::string pattern = (fs::temp_directory_path() / "helper_record_transition_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
    }
  }
  ~BenchFolder() { fs::remove_all(path); }
  fs::path path;
};

// One benchmark iteration is a batch of kOperations transitions. The record goes back just as it
// was read, so its state does not advance and the amount of work stays the same from one operation
// to the next.
void RecordTransitions(benchmark::State& state, const PersistentTransactionIndex* index) {
  for (auto _ : state) {
    for (int operation = 0; operation < kOperations; ++operation) {
      // The lock is local to the loop body, so taking it is part of the measured cost of an
      // operation; the same lock covers both the read and the write.
      const hoistwarden::recovery::PersistentTransactionLock lock = index->lockTransaction(kTransactionId);
      const std::optional<PersistentTransactionRecord> record = index->readRecord(lock, kTransactionId);
      index->writeRecord(lock, *record);
    }
  }
}

// Writes `bytes` to "record.next" in `folder`, fsyncs it and renames it to "record.json"; with
// `flushFolder`, fsyncs the folder after the rename.
void WriteFsyncRename(benchmark::State& state, const fs::path& folder, const std::string& bytes,
                      bool flushFolder) {
  const std::string next = (folder / "record.next").string();
  const std::string stored = (folder / "record.json").string();
  // Opened once, ahead of the timed loop, so that the measurement holds only the folder's fsync
  // and not its opening.
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    state.SkipWithError("the folder cannot be opened");
    return;
  }
  for (auto _ : state) {
    for (int operation = 0; operation < kOperations; ++operation) {
      // The preceding rename took "record.next" away, so a new file is normally created here;
      // O_TRUNC matters only when an earlier failure left one behind.
      const int file = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // The chain stops at the first failure: a failed open skips the write, and a short write
      // counts as failed and skips the fsync.
      const bool written = file >= 0 &&
                           ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                           ::fsync(file) == 0;
      if (file >= 0) {
        ::close(file);
      }
      // The rename comes after the file's fsync, so the final name never refers to unflushed
      // bytes; the folder's fsync comes last because it is the rename it has to make durable. The
      // break leaves only the inner loop, and the outer one then ends because a run has a single
      // iteration.
      if (!written || std::rename(next.c_str(), stored.c_str()) != 0 ||
          (flushFolder && ::fsync(directory) != 0)) {
        state.SkipWithError("the plain write failed");
        break;
      }
    }
  }
  ::close(directory);
}

// Keeps the real time of every run by benchmark name, and prints as the console does.
class TimesReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates and failed runs are left out, so that they do not distort the median or the
      // minimum.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The accumulated time is in seconds whatever display unit was chosen, hence the factor of
        // 1000 in the two getters. The function name lacks the suffixes for iterations and real
        // time, so all rounds of a contender gather under the name it was registered with.
        seconds[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                      static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Sorts the stored times in place and takes the middle one: for 0.8, 0.9, 1.0, 1.1, 1.2, 1.3 and
  // 1.4 seconds, index 7 / 2 = 3 gives 1.1, returned as 1100. A name without times gives 0, which
  // main treats as no result.
  double medianMilliseconds(const std::string& name) {
    std::vector<double>& times = seconds[name];
    if (times.empty()) {
      return 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] * 1000;
  }
  double minimumMilliseconds(const std::string& name) {
    const std::vector<double>& times = seconds[name];
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end()) * 1000;
  }
  std::map<std::string, std::vector<double>> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "needs root: the transaction index is a root-owned registry key\n");
    return 2;
  }
  // Declared before the index so that it is destroyed after it: the folder is removed only once
  // the index is gone.
  const BenchFolder folder;
  hoistwarden::platform::SystemRoots roots;
  roots.registry = (folder.path / "registry").string();
  const hoistwarden::trust::WindowsHelperPolicy policy = BenchPolicy();
  const PersistentTransactionIndex index(policy, -1, true, roots);
  const PersistentTransactionRecord record = BenchRecord();
  // The record must exist before the benchmarks run, since RecordTransitions reads it and never
  // creates it.
  index.createRecord(record);
  const std::string bytes = hoistwarden::recovery::EncodePersistentTransactionRecord(record);

  // Both plain contenders use the same file names, so separate folders keep them from replacing
  // each other's files.
  const fs::path plainFolder = folder.path / "plain";
  const fs::path floorFolder = folder.path / "floor";
  fs::create_directory(plainFolder);
  fs::create_directory(floorFolder);

  // Benchmarks run in the order of registration, so registering all three per round interleaves
  // them; repetitions of a single registration would run back to back by default. Nothing is timed
  // yet, and the index is passed by pointer, so it must outlive the runs.
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("RecordTransitions1000", RecordTransitions, &index)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("WriteFsyncRename1000", WriteFsyncRename, plainFolder, bytes, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("FloorWriteFsyncRenameFsyncFolder1000", WriteFsyncRename, floorFolder, bytes,
                                 true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // These names must equal the registered ones: a misspelt name, or a contender left out by a
  // command-line filter, yields 0 instead of an error.
  const double transitions = reporter.medianMilliseconds("RecordTransitions1000");
  const double plain = reporter.medianMilliseconds("WriteFsyncRename1000");
  const double floor = reporter.medianMilliseconds("FloorWriteFsyncRenameFsyncFolder1000");
  const double transitionsMinimum = reporter.minimumMilliseconds("RecordTransitions1000");
  const double plainMinimum = reporter.minimumMilliseconds("WriteFsyncRename1000");
  const double floorMinimum = reporter.minimumMilliseconds("FloorWriteFsyncRenameFsyncFolder1000");
  std::printf("1000 record transitions: median %.1f ms, minimum %.1f ms\n", transitions, transitionsMinimum);
  std::printf("1000 write + fsync + rename: median %.1f ms, minimum %.1f ms\n", plain, plainMinimum);
  std::printf("floor, 1000 write + fsync + rename + fsync folder: median %.1f ms, minimum %.1f ms\n", floor,
              floorMinimum);
  // Medians of 900 ms and 600 ms print 1.50, just within the target; a missing plain time prints
  // 0.00 instead of dividing by zero.
  std::printf("ratio transitions / plain writes: %.2f (target <= 1.5)\n",
              plain > 0 ? transitions / plain : 0.0);
  std::printf("ratio of the minimums, transitions / plain writes: %.2f\n",
              plainMinimum > 0 ? transitionsMinimum / plainMinimum : 0.0);
  std::printf("ratio transitions / floor: median %.2f, minimum %.2f\n", floor > 0 ? transitions / floor : 0.0,
              floorMinimum > 0 ? transitionsMinimum / floorMinimum : 0.0);
  // The targets are only printed: the exit status stays 0 when a ratio exceeds its target.
  return 0;
}
