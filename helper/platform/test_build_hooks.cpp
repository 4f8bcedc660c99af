/*
 * Routes test intervention points to an object installed through TestSeam or, when
 * HOISTWARDEN_TEST_ROOTS is set, to environment variables that each name one point. Build hooks
 * run only through an installed object, crash checkpoints try the object first and the environment
 * second, and failures and stops consult the environment alone. The name functions supply the
 * exact text those variables are compared with. Without the macro no environment code is compiled,
 * and the checks yield 0, false or nullopt.
 */
#include "platform/test_build_hooks.h"

#if HOISTWARDEN_TEST_ROOTS
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#endif

#include "platform/test_seam.h"

namespace hoistwarden::platform {

void RunTestBuildHook(TestBuildHookPoint point, const std::string& subject) {
  if (TestBuildHooks* hooks = TestSeam<TestBuildHooks>::Installed()) {
    hooks->run(point, subject);
  }
}

void CrashAtTestCheckpoint(TestCrashCheckpoint checkpoint) noexcept {
  if (TestCrashCheckpoints* installed = TestSeam<TestCrashCheckpoints>::Installed()) {
    installed->reached(checkpoint);
    // An installed object takes the place of the environment check, so a test process that has the
    // variable set is not also killed here.
    return;
  }
#if HOISTWARDEN_TEST_ROOTS
  // secure_getenv gives null in secure execution, such as a set-user-ID start, so the variable has
  // no effect there.
  const char* named = ::secure_getenv("HOISTWARDEN_TEST_CRASH_AT");
  // The name is a string_view, so this compares the text, not pointers. SIGKILL cannot be handled:
  // no destructor or exit handler tidies up what the checkpoint left behind.
  if (named != nullptr && named == TestCrashCheckpointName(checkpoint)) {
    ::raise(SIGKILL);
  }
#endif
}

int TestFailureAt([[maybe_unused]] TestFailurePoint point) noexcept {
#if HOISTWARDEN_TEST_ROOTS
  const char* named = ::secure_getenv("HOISTWARDEN_TEST_FAIL_AT");
  // The whole text must match, so one process fails at one point at most: with
  // "preparedRecordWrite" set, that point gives EIO and targetLockFlush still gives 0.
  if (named != nullptr && named == TestFailurePointName(point)) {
    return EIO;
  }
#endif
  return 0;
}

bool StopsAtTestPoint([[maybe_unused]] TestStopPoint point) noexcept {
#if HOISTWARDEN_TEST_ROOTS
  const char* named = ::secure_getenv("HOISTWARDEN_TEST_STOP_AT");
  return named != nullptr && named == TestStopPointName(point);
#else
  return false;
#endif
}

#if HOISTWARDEN_TEST_ROOTS

std::optional<std::string> TestRootEnvironmentEntry() {
  constexpr const char* kTestRootVariable = "HOISTWARDEN_TEST_SYSTEM_ROOT";
  const char* root = ::secure_getenv(kTestRootVariable);
  // An empty value counts as unset, so no entry with nothing after the equals sign is handed on.
  if (root == nullptr || *root == '\0') {
    return std::nullopt;
  }
  return std::string(kTestRootVariable) + "=" + root;
}

#else

std::optional<std::string> TestRootEnvironmentEntry() {
  return std::nullopt;
}

#endif

std::string_view TestCrashCheckpointName(TestCrashCheckpoint checkpoint) noexcept {
  // There is no default label, so a compiler can warn when a new enumerator has no name here.
  switch (checkpoint) {
    case TestCrashCheckpoint::backupCreated:
      return "backupCreated";
    case TestCrashCheckpoint::targetActivated:
      return "targetActivated";
    case TestCrashCheckpoint::installerRunning:
      return "installerRunning";
    case TestCrashCheckpoint::claimConsumed:
      return "claimConsumed";
    case TestCrashCheckpoint::taskDirectoryMade:
      return "taskDirectoryMade";
    case TestCrashCheckpoint::taskDefinitionWritten:
      return "taskDefinitionWritten";
    case TestCrashCheckpoint::taskDescriptorWritten:
      return "taskDescriptorWritten";
    case TestCrashCheckpoint::taskFilesWritten:
      return "taskFilesWritten";
    case TestCrashCheckpoint::taskPublished:
      return "taskPublished";
    case TestCrashCheckpoint::taskWithdrawn:
      return "taskWithdrawn";
    case TestCrashCheckpoint::restagePayloadExtracted:
      return "restagePayloadExtracted";
    case TestCrashCheckpoint::transactionKeyMade:
      return "transactionKeyMade";
    case TestCrashCheckpoint::transactionKeyBuilt:
      return "transactionKeyBuilt";
    case TestCrashCheckpoint::restageRecordCreated:
      return "restageRecordCreated";
    case TestCrashCheckpoint::restageCopyCreated:
      return "restageCopyCreated";
    case TestCrashCheckpoint::restagePayloadRootCreated:
      return "restagePayloadRootCreated";
    case TestCrashCheckpoint::restageEntryCreated:
      return "restageEntryCreated";
  }
  return {};
}

std::string_view TestFailurePointName(TestFailurePoint point) noexcept {
  switch (point) {
    case TestFailurePoint::targetLockFlush:
      return "targetLockFlush";
    case TestFailurePoint::transactionIndexFlush:
      return "transactionIndexFlush";
    case TestFailurePoint::preparedRecordWrite:
      return "preparedRecordWrite";
  }
  return {};
}

std::string_view TestStopPointName(TestStopPoint point) noexcept {
  switch (point) {
    case TestStopPoint::recoveryHostReadiness:
      return "recoveryHostReadiness";
  }
  return {};
}

}  // namespace hoistwarden::platform
