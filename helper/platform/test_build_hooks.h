#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hoistwarden::platform {

// Points where tests act inside a check or a write, so that races and a process dying there are tested
// for real. Production installs no hooks (TestSeam<TestBuildHooks>), so they do nothing there.
enum class TestBuildHookPoint : std::uint8_t {
  // Between the two opens of a fixed executable; given the path being verified.
  betweenFixedExecutableOpens,
  // After "<name>.value.next" is flushed and before it is renamed over the value; given the value name.
  betweenRegistryValueFlushAndRename,
  // After a new key's temporary directory is complete (descriptor flushed, owner and mode applied) and
  // before it is renamed to the key's name; given that name.
  betweenRegistryKeyBuildAndRename,
  // After a caller's program path is read and before that path is opened; given the path.
  betweenCallerPathReadAndOpen,
  // After a contained program exited and before its container is ended; given its process id.
  afterContainedProgramExit,
  // At each checkpoint of a per-user two-slot write, after the store's fault injector; given the
  // checkpoint's number ("1", "2" or "3").
  atPortableTwoSlotCheckpoint,
  // After an executable's content was hashed to capture its identity; given its final path.
  afterExecutableContentHashed,
};

// What a test runs at each hook point.
class TestBuildHooks {
 public:
  virtual ~TestBuildHooks() = default;
  virtual void run(TestBuildHookPoint point, const std::string& subject) = 0;
};

// Runs the installed hooks, if any, at `point` with `subject`.
void RunTestBuildHook(TestBuildHookPoint point, const std::string& subject);

// The rest is built like SystemRoots: a production build links the version that does nothing and
// reads no environment.

// Points at which a test build's helper dies as a crash would, so that end-to-end tests can leave a
// transaction behind in each durable state.
enum class TestCrashCheckpoint : std::uint8_t {
  // A directory transaction's journal records the target moved to its backup.
  backupCreated,
  // A directory transaction's journal records the stage activated as the target.
  targetActivated,
  // The installer was started and has not ended.
  installerRunning,
  // A resolver consumed the relaunch claim and has launched nothing yet.
  claimConsumed,
  // A task's registration made the directory it builds the task in, not yet under the task's name.
  taskDirectoryMade,
  // A task's registration wrote the definition into that directory.
  taskDefinitionWritten,
  // A task's registration wrote the descriptor into that directory.
  taskDescriptorWritten,
  // A task's registration wrote every file and applied the owner and mode; it is still unnamed.
  taskFilesWritten,
  // A task's registration renamed the built directory to the task's name.
  taskPublished,
  // A task's deletion renamed its directory away from the task's name and removed nothing yet.
  taskWithdrawn,
  // A restage wrote its control record and extracted its payload beside the target, not yet sealed.
  restagePayloadExtracted,
  // A transaction's key is being built under its temporary name: made, nothing in it yet.
  transactionKeyMade,
  // A transaction's key under construction holds its descriptor and first record, with its owner and
  // mode; it is still unnamed.
  transactionKeyBuilt,
  // A restage created its control record's ".next" and has not applied its descriptor yet.
  restageRecordCreated,
  // A restage created its archive copy and has not applied its descriptor yet.
  restageCopyCreated,
  // A restage created its payload directory and has not applied its descriptor yet.
  restagePayloadRootCreated,
  // A restage created the first object inside its payload directory and has not applied its descriptor
  // yet.
  restageEntryCreated,
};

// The checkpoint's name, as HOISTWARDEN_TEST_CRASH_AT gives it.
std::string_view TestCrashCheckpointName(TestCrashCheckpoint checkpoint) noexcept;

// What happens at the crash checkpoints. A test that passes them in a process of its own installs one
// (TestSeam<TestCrashCheckpoints>).
class TestCrashCheckpoints {
 public:
  virtual ~TestCrashCheckpoints() = default;
  virtual void reached(TestCrashCheckpoint checkpoint) noexcept = 0;
};

// Runs the installed TestCrashCheckpoints at `checkpoint`. Without one, a test build raises SIGKILL when
// HOISTWARDEN_TEST_CRASH_AT names `checkpoint`: a helper that a test starts as a program has no slot the
// test could fill. A production build does nothing then.
void CrashAtTestCheckpoint(TestCrashCheckpoint checkpoint) noexcept;

// Points at which a test build's helper fails as the system call there would fail, so that end-to-end
// tests take the failure's path for real.
enum class TestFailurePoint : std::uint8_t {
  // The flush of the target's folder once the target lock has its name: fails with EIO.
  targetLockFlush,
  // The flush of a protected index once a new transaction's key has its name: fails with EIO.
  transactionIndexFlush,
  // The write of a transaction's prepared record: fails with EIO.
  preparedRecordWrite,
};

// The point's name, as HOISTWARDEN_TEST_FAIL_AT gives it.
std::string_view TestFailurePointName(TestFailurePoint point) noexcept;

// The error the call at `point` fails with: EIO in a test build when HOISTWARDEN_TEST_FAIL_AT names
// `point`; otherwise, and always in a production build, 0.
int TestFailureAt(TestFailurePoint point) noexcept;

// Points at which a test build's helper holds back a step, so that end-to-end tests see it never come.
enum class TestStopPoint : std::uint8_t {
  // A prepare waiting for its recovery host, protected or per-user: the host's readiness never reaches it.
  recoveryHostReadiness,
};

// The point's name, as HOISTWARDEN_TEST_STOP_AT gives it.
std::string_view TestStopPointName(TestStopPoint point) noexcept;

// True in a test build when HOISTWARDEN_TEST_STOP_AT names `point`; always false in a production build.
bool StopsAtTestPoint(TestStopPoint point) noexcept;

// Test builds running with a test root: its environment entry, "HOISTWARDEN_TEST_SYSTEM_ROOT=<root>", which
// the task runner hands to the programs of a user's tasks, so that a task started at logon works in the
// test root of the test that registered it. Otherwise (and always in a production build) none.
std::optional<std::string> TestRootEnvironmentEntry();

}  // namespace hoistwarden::platform
