/*
 * Checks that a process dies of SIGKILL at the crash checkpoint named in its environment and at no
 * other. A forked child walks the checkpoints in order and writes one byte to a pipe after each
 * one it survives; the parent counts the bytes and then looks at how the child ended. Without
 * HOISTWARDEN_TEST_ROOTS the child must pass them all.
 */
#include "platform/test_build_hooks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>

namespace hoistwarden::platform {
namespace {

constexpr TestCrashCheckpoint kCheckpoints[] = {
    TestCrashCheckpoint::backupCreated,          TestCrashCheckpoint::targetActivated,
    TestCrashCheckpoint::installerRunning,       TestCrashCheckpoint::claimConsumed,
    TestCrashCheckpoint::taskDirectoryMade,      TestCrashCheckpoint::taskDefinitionWritten,
    TestCrashCheckpoint::taskDescriptorWritten,  TestCrashCheckpoint::taskFilesWritten,
    TestCrashCheckpoint::taskPublished,          TestCrashCheckpoint::taskWithdrawn,
    TestCrashCheckpoint::restagePayloadExtracted};

// Passes every checkpoint in a child told to crash at `named`; the number of checkpoints it passed
// before it died of SIGKILL, or -1 when it passed them all and exited.
int CheckpointsPassedBeforeTheCrash(const char* named) {
  int reports[2];
  if (::pipe(reports) != 0) {
    ADD_FAILURE() << "pipe failed";
    // Differs from every count and from -1, so no expectation can mistake a failed setup for a
    // result.
    return -2;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(reports[0]);
    ::setenv("HOISTWARDEN_TEST_CRASH_AT", named, 1);
    for (const TestCrashCheckpoint checkpoint : kCheckpoints) {
      CrashAtTestCheckpoint(checkpoint);
      // Written after the checkpoint, so the one that kills is not counted: a crash at
      // targetActivated, index 1, leaves the single byte for backupCreated.
      [[maybe_unused]] const ssize_t written = ::write(reports[1], "p", 1);
    }
    ::_exit(0);
  }
  ::close(reports[1]);
  int passed = 0;
  char byte = 0;
  // Ends at end of file once the child is gone. That needs the parent's own write end closed
  // above; otherwise read would block for good.
  while (::read(reports[0], &byte, 1) == 1) {
    ++passed;
  }
  ::close(reports[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    return passed;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return -1;
}

TEST(TestCrashCheckpoints, KillTheProcessOnlyAtTheNamedCheckpoint) {
#if HOISTWARDEN_TEST_ROOTS
  for (int index = 0; index < static_cast<int>(std::size(kCheckpoints)); ++index) {
    const std::string name(TestCrashCheckpointName(kCheckpoints[index]));
    SCOPED_TRACE(name);
    EXPECT_EQ(CheckpointsPassedBeforeTheCrash(name.c_str()), index);
  }
  // Near misses in case and spacing must not match, nor may an unknown name.
  for (const char* other : {"", "BackupCreated", "claimConsumed ", "nowhere"}) {
    SCOPED_TRACE(std::string("named \"") + other + "\"");
    EXPECT_EQ(CheckpointsPassedBeforeTheCrash(other), -1);
  }
#else
  EXPECT_EQ(CheckpointsPassedBeforeTheCrash("backupCreated"), -1) << "a production build never crashes";
#endif
}

}  // namespace
}  // namespace hoistwarden::platform
