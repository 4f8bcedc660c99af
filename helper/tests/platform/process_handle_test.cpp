/*
 * Holds the calls that tie a process to a pidfd, to its id with its start identity, and to its
 * executable path against real child processes. Each test takes a live process first and then ends
 * it while keeping the pidfd open, because the pidfd must go on meaning that one process and
 * answer ESRCH once it is gone. StartedCopy supplies a process whose program file can be deleted
 * while it runs.
 */
#include "platform/process_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform/process_record.h"
#include "platform/process_start_identity.h"
#include "scratch_directory.h"

namespace hoistwarden::platform {
namespace {

using testing::OpenPidfd;
using testing::ParkedChild;

TEST(ProcessIdOfPidfd, NamesTheProcessOfALivePidfdOnly) {
  ParkedChild child;
  const OwnedHandle pidfd(OpenPidfd(child.pid()));
  ASSERT_TRUE(pidfd.valid());
  std::int64_t processId = 0;
  ASSERT_EQ(ProcessIdOfPidfd(pidfd.get(), processId), 0);
  EXPECT_EQ(processId, child.pid());

  // The pidfd stays open past the child's end, so ESRCH below speaks of the process and not of a
  // closed descriptor.
  child.finish();
  EXPECT_EQ(ProcessIdOfPidfd(pidfd.get(), processId), ESRCH) << "a reaped process has no id";
  const OwnedHandle file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(ProcessIdOfPidfd(file.get(), processId), ESRCH) << "not a pidfd";
  EXPECT_EQ(ProcessIdOfPidfd(-1, processId), EBADF);
}

TEST(OpenProcessByIdentity, OpensOnlyTheProcessWithThatIdAndStartIdentity) {
  ParkedChild child;
  std::int64_t identity = 0;
  ASSERT_EQ(ReadProcessStartIdentity(child.pid(), identity), 0);

  OwnedHandle pidfd;
  ASSERT_EQ(OpenProcessByIdentity(child.pid(), identity, pidfd, SystemProcessStartIdentities()), 0);
  std::int64_t processId = 0;
  ASSERT_EQ(ProcessIdOfPidfd(pidfd.get(), processId), 0);
  EXPECT_EQ(processId, child.pid());

  // Every row spoils one half of a pair that has just worked. The last id is 4294967296, which
  // would turn into 0 if it were cut to 32 bits.
  const struct {
    const char* name;
    std::int64_t processId;
    std::int64_t identity;
  } refused[] = {
      {"another start identity", child.pid(), identity + 1},
      {"process id 0", 0, identity},
      {"negative process id", -1, identity},
      {"process id beyond the kernel's range", std::int64_t{1} << 32, identity},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    OwnedHandle none;
    EXPECT_EQ(OpenProcessByIdentity(row.processId, row.identity, none, SystemProcessStartIdentities()),
              ESRCH);
    EXPECT_FALSE(none.valid());
  }

  // The pair that opened the child above must fail once the child has ended.
  child.finish();
  OwnedHandle gone;
  EXPECT_EQ(OpenProcessByIdentity(child.pid(), identity, gone, SystemProcessStartIdentities()), ESRCH);
  EXPECT_FALSE(gone.valid());
}

// A program copied to `path` and started, so that its file can be removed under it.
class StartedCopy {
 public:
  explicit StartedCopy(const std::filesystem::path& path) : path_(path) {
    std::filesystem::copy_file("/bin/sleep", path);
    child_ = ::fork();
    if (child_ == 0) {
      ::execl(path.c_str(), "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The child has not been waited for yet, so its id cannot have passed to another process, even
    // if it has already exited.
    pidfd_.resetTo(OpenPidfd(child_));
  }
  StartedCopy(const StartedCopy&) = delete;
  StartedCopy& operator=(const StartedCopy&) = delete;
  ~StartedCopy() { stop(); }

  int pidfd() const { return pidfd_.get(); }

  // Waits until the child runs the copy: right after fork it still runs the test program.
  std::string waitForExec() const {
    // After ten seconds the last path read is returned, so the caller's comparison fails and shows
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string path;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ExecutablePathOfProcess(pidfd_.get(), path) == 0 && path == path_.string()) {
        return path;
      }
      std::this_thread::yield();
    }
    return path;
  }

  void stop() {
    // Setting child_ to -1 makes the destructor's second call do nothing. The check also covers a
    // failed fork: kill with -1 would signal every process the user may signal.
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
    }
  }

 private:
  std::filesystem::path path_;
  pid_t child_ = -1;
  OwnedHandle pidfd_;
};

TEST(ExecutablePathOfProcess, GivesTheProgramWhileItsFileExistsAndTheProcessLives) {
  std::string own;
  const OwnedHandle self(OpenPidfd(::getpid()));
  ASSERT_EQ(ExecutablePathOfProcess(self.get(), own), 0);
  EXPECT_EQ(own, std::filesystem::read_symlink("/proc/self/exe").string());

  const testing::ScratchDirectory scratch;
  StartedCopy copy(scratch.path() / "program");
  ASSERT_EQ(copy.waitForExec(), (scratch.path() / "program").string());

  std::filesystem::remove(scratch.path() / "program");
  // A filled string shows that a failed call leaves the output as it was.
  std::string path = "unchanged";
  EXPECT_EQ(ExecutablePathOfProcess(copy.pidfd(), path), ENOENT) << "its file was deleted";
  EXPECT_EQ(path, "unchanged");

  copy.stop();
  EXPECT_EQ(ExecutablePathOfProcess(copy.pidfd(), path), ESRCH);
  EXPECT_EQ(ExecutablePathOfProcess(-1, path), EBADF);
}

}  // namespace
}  // namespace hoistwarden::platform
