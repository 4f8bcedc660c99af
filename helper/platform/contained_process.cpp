/*
 * Runs one program in a container that ends its descendants with it. The container is a cgroup
 * leaf or, without a cgroup root, a process group with this process as subreaper. The forked child
 * waits at a gate pipe until it has been placed, then executes the program, and a status pipe
 * tells the parent whether that worked. After the program's exit the leaf is killed and removed;
 * the container's destructor ends what is left, on early returns too.
 */
#include "platform/contained_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/exec_vector.h"
#include "platform/file_system_calls.h"
#include "platform/owned_handle.h"
#include "platform/system_error_kind.h"
#include "platform/test_build_hooks.h"

extern char** environ;

namespace hoistwarden::platform {
namespace {

int WriteText(int directory, const char* file, std::string_view text) {
  const OwnedHandle opened(::openat(directory, file, O_WRONLY | O_CLOEXEC));
  if (!opened.valid()) {
    return LastError();
  }
  ssize_t written = 0;
  do {
    written = ::write(opened.get(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  // The text must go out in one write; a short write is reported as EIO and not continued.
  return written == static_cast<ssize_t>(text.size()) ? 0 : (written < 0 ? LastError() : EIO);
}

// Waits until "cgroup.events" of the leaf reports no process left: the file signals every change with
// POLLPRI.
int WaitUntilEmpty(int leaf) {
  const OwnedHandle events(::openat(leaf, "cgroup.events", O_RDONLY | O_CLOEXEC));
  if (!events.valid()) {
    return LastError();
  }
  for (;;) {
    char buffer[256];
    // Reading from offset 0 fetches the current state and marks it as seen, so a change between
    // this read and the poll still wakes the poll.
    const ssize_t count = ::pread(events.get(), buffer, sizeof buffer - 1, 0);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return LastError();
    }
    const std::string_view text(buffer, static_cast<std::size_t>(count));
    if (text.find("populated 0") != std::string_view::npos) {
      return 0;
    }
    pollfd entry{events.get(), POLLPRI, 0};
    if (::poll(&entry, 1, -1) < 0 && errno != EINTR) {
      return LastError();
    }
  }
}

// The order is kill, wait, remove: a cgroup directory cannot be removed while it holds processes.
// A leaf that is already gone counts as done, so the call may be repeated.
int KillLeaf(int root, const std::string& name) {
  const OwnedHandle leaf(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!leaf.valid()) {
    return errno == ENOENT ? 0 : LastError();
  }
  if (const int error = WriteText(leaf.get(), "cgroup.kill", "1"); error != 0) {
    return error;
  }
  if (const int error = WaitUntilEmpty(leaf.get()); error != 0) {
    return error;
  }
  return ::unlinkat(root, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : LastError();
}

// The children of this process (of every thread), as /proc lists them, zombies included.
std::set<pid_t> Children() {
  std::set<pid_t> children;
  const OwnedHandle tasks(::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> names;
  if (!tasks.valid() || ListDirectoryNames(tasks.get(), 65536, names) != 0) {
    return children;
  }
  for (const std::string& task : names) {
    // A thread that ended since the listing has no such file any more; its stream fails to open
    // and adds nothing.
    std::ifstream list("/proc/self/task/" + task + "/children");
    pid_t child = 0;
    while (list >> child) {
      children.insert(child);
    }
  }
  return children;
}

void ReapChild(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Kills the group, then every child adopted since `before`, round after round: the children of a killed
// process are adopted in their turn.
void EndProcessGroup(pid_t group, const std::set<pid_t>& before) {
  ::kill(-group, SIGKILL);
  // The list is asked anew each round and holds zombies too, so reaping is what empties it and
  // ends the loop. This also reaches descendants that left the process group, once they are
  // adopted.
  for (;;) {
    std::vector<pid_t> adopted;
    for (const pid_t child : Children()) {
      if (!before.contains(child)) {
        adopted.push_back(child);
      }
    }
    if (adopted.empty()) {
      return;
    }
    for (const pid_t child : adopted) {
      ::kill(child, SIGKILL);
      ReapChild(child);
    }
  }
}

// What the container holds of one run, ended on destruction.
class Container {
 public:
  explicit Container(const ContainedProgram& program) : program_(program) {}
  // A copy would end the same leaf and process group a second time.
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container() { end(); }

  int create() {
    if (program_.cgroupRoot.empty()) {
      if (::prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper_) != 0 || ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        return LastError();
      }
      // Set only after both calls worked, so end() restores the old setting only when it was read
      // and replaced.
      subreaper_ = true;
      // Children that exist now are spared at the end; one that appears later counts as the
      // program's.
      before_ = Children();
      return 0;
    }
    root_ = OwnedHandle(::open(program_.cgroupRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A leaf of this name that still exists makes mkdirat fail with EEXIST, so a run never joins
    // the processes of an earlier one.
    if (!root_.valid() || ::mkdirat(root_.get(), program_.name.c_str(), 0755) != 0) {
      return LastError();
    }
    leaf_ = OwnedHandle(
        ::openat(root_.get(), program_.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!leaf_.valid()) {
      // The error is taken before the cleanup, which may overwrite errno.
      const int error = LastError();
      ::unlinkat(root_.get(), program_.name.c_str(), AT_REMOVEDIR);
      return error;
    }
    return 0;
  }

  // Must run while the child still waits at the gate: what the program starts then inherits the
  // placement, and setpgid on a child that has already executed fails with EACCES.
  int place(pid_t child) {
    group_ = child;
    if (!leaf_.valid()) {
      return ::setpgid(child, child) == 0 ? 0 : LastError();
    }
    return WriteText(leaf_.get(), "cgroup.procs", std::to_string(child));
  }

  // Ends what is left; a leaf that cannot be ended stays for KillContainerLeftovers.
  void end() {
    [[maybe_unused]] const int ignored = endLeaf();
    if (subreaper_) {
      // The group is 0 until place() ran, and signalling -0 would hit the helper's own process
      // group.
      if (group_ > 0) {
        EndProcessGroup(group_, before_);
      }
      ::prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper_);
      subreaper_ = false;
    }
  }

  // The leaf's own teardown, reported: the run fails when something of it is left.
  int endLeaf() {
    if (!leaf_.valid()) {
      return 0;
    }
    // With the handle closed, a second call returns 0 at once, so the destructor does not repeat a
    // teardown that RunContainedProgram already did. The root stays open until KillLeaf has looked
    // the name up in it.
    leaf_.reset();
    const int error = KillLeaf(root_.get(), program_.name);
    root_.reset();
    return error;
  }

 private:
  // Held by reference: the program description must outlive the container.
  const ContainedProgram& program_;
  OwnedHandle root_;
  OwnedHandle leaf_;
  bool subreaper_ = false;
  int wasSubreaper_ = 0;
  std::set<pid_t> before_;
  pid_t group_ = 0;
};

// Runs in the child; returns only with the errno of the step that failed.
[[noreturn]] void BecomeProgram(const ContainedProgram& program, pid_t parent, int gate, int status,
                                bool ownGroup, char* const* arguments, char* const* environment) {
  int error = 0;
  char go = 0;
  ssize_t count = 0;
  // The death signal is requested before the parent is compared: a parent that died before the
  // request sends no signal, and only the changed parent id shows it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    error = errno;
  } else if (::getppid() != parent) {
    ::_exit(127);  // the helper is gone already
  } else if (ownGroup && ::setpgid(0, 0) != 0) {
    error = errno;
  } else {
    do {
      count = ::read(gate, &go, 1);
    } while (count < 0 && errno == EINTR);
    if (count != 1) {
      ::_exit(127);  // never released: the helper refused the placement
    }
    // Opened without O_CLOEXEC: if it lands on a descriptor from 0 to 2, dup2 onto itself leaves
    // the flags alone, and it must survive the exec.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::fchdir(program.workingDirectory) != 0) {
      error = errno;
    } else {
      for (int standard = 0; standard < 3 && error == 0; ++standard) {
        if (::dup2(null, standard) < 0) {
          error = errno;
        }
      }
      // Every other descriptor, the program file and the status pipe included, closes with the exec.
      if (error == 0 && ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        error = errno;
      }
      // The empty path with AT_EMPTY_PATH executes the file behind the open descriptor, whatever
      // its path names by now. The call returns only on failure.
      if (error == 0) {
        ::syscall(SYS_execveat, program.executable, "", arguments, environment, AT_EMPTY_PATH);
        error = errno;
      }
    }
  }
  // An int is far below the pipe's atomic write size, so the parent reads the whole errno or
  // nothing.
  [[maybe_unused]] const ssize_t written = ::write(status, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

ContainedRun RunContainedProgram(const ContainedProgram& program) {
  ContainedRun run;
  const auto fail = [&run](ContainedRunStep step, int error) {
    run.failedStep = step;
    run.error = error;
    return run;
  };
  std::vector<std::string> argumentTexts = program.arguments;
  std::vector<std::string> environmentTexts;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environmentTexts.emplace_back(*entry);
  }
  // Both vectors are built before the fork: the child then needs no allocation, which could hang
  // on a lock that another thread held at that moment.
  const std::vector<char*> arguments = NullTerminated(argumentTexts);
  const std::vector<char*> environment = NullTerminated(environmentTexts);

  Container container(program);
  // Must come before the fork, so that the leaf or the subreaper setting is there before the
  // program can start anything.
  if (const int error = container.create(); error != 0) {
    return fail(ContainedRunStep::container, error);
  }
  int gate[2];
  int status[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) {
    return fail(ContainedRunStep::start, LastError());
  }
  OwnedHandle gateReader(gate[0]);
  OwnedHandle gateWriter(gate[1]);
  if (::pipe2(status, O_CLOEXEC) != 0) {
    return fail(ContainedRunStep::start, LastError());
  }
  const OwnedHandle statusReader(status[0]);
  OwnedHandle statusWriter(status[1]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    return fail(ContainedRunStep::start, LastError());
  }
  // The child drops its copy of the gate's write end; holding it, it would never see end of file
  // if the helper died.
  if (child == 0) {
    ::close(gate[1]);
    BecomeProgram(program, parent, gate[0], status[1], program.cgroupRoot.empty(), arguments.data(),
                  environment.data());
  }
  gateReader.reset();
  // While the parent held this write end, its own read of the status pipe could not reach end of
  // file.
  statusWriter.reset();
  run.processId = child;
  // Reaping after the kill leaves no zombie behind when the run fails.
  const auto killChild = [child] {
    ::kill(child, SIGKILL);
    ReapChild(child);
  };
  if (const int error = container.place(child); error != 0) {
    killChild();
    return fail(ContainedRunStep::placement, error);
  }
  if (::write(gateWriter.get(), "g", 1) != 1) {
    const int error = LastError();
    killChild();
    return fail(ContainedRunStep::placement, error);
  }
  gateWriter.reset();
  // The status pipe closes without a word once the program image was executed.
  int startError = 0;
  ssize_t count = 0;
  do {
    count = ::read(statusReader.get(), &startError, sizeof startError);
  } while (count < 0 && errno == EINTR);
  // 0 bytes mean the program was executed. A full int with errno 2 is reported as error 2; a
  // partial read, a failed read or a zero value becomes EIO.
  if (count != 0) {
    killChild();
    return fail(ContainedRunStep::start, count == sizeof startError && startError != 0 ? startError : EIO);
  }
  // The installer's run is the one contained program.
  CrashAtTestCheckpoint(TestCrashCheckpoint::installerRunning);
  int waitStatus = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(child, &waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) {
    const int error = LastError();
    killChild();
    return fail(ContainedRunStep::start, error);
  }
  RunTestBuildHook(TestBuildHookPoint::afterContainedProgramExit, std::to_string(child));
  // A program ended by a signal yields exited false and exitCode 0, so the code means something
  // only when exited is true.
  run.exited = WIFEXITED(waitStatus);
  run.exitCode = run.exited ? WEXITSTATUS(waitStatus) : 0;
  // A failed teardown is reported as a placement failure although the program ran; exited and
  // exitCode keep their values. Without a leaf this returns 0, and the destructor ends the process
  // group.
  if (const int error = container.endLeaf(); error != 0) {
    return fail(ContainedRunStep::placement, error);
  }
  return run;
}

std::string WritableCgroupRoot() {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // "<id> <parent> <major:minor> <root> <mount point> <options> [optional fields] - <type> ..."
    const std::size_t separator = line.find(" - ");
    // For "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw" the text after the separator
    // starts with "cgroup2 ", and the fifth field gives /sys/fs/cgroup.
    if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) {
      continue;
    }
    std::istringstream fields(line.substr(0, separator));
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    // Both must be writable: the directory to create a leaf in it, and cgroup.procs to move a
    // process out of this cgroup into the leaf.
    if (!mountPoint.empty() && ::access((mountPoint + "/cgroup.procs").c_str(), W_OK) == 0 &&
        ::access(mountPoint.c_str(), W_OK) == 0) {
      return mountPoint;
    }
  }
  // An empty result, used as cgroupRoot, selects the subreaper container.
  return {};
}

int KillContainerLeftovers(const std::string& cgroupRoot, const std::string& name) {
  // A run without a cgroup root leaves no leaf that could be found by name.
  if (cgroupRoot.empty()) {
    return 0;
  }
  const OwnedHandle root(::open(cgroupRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) {
    return LastError();
  }
  return KillLeaf(root.get(), name);
}

}  // namespace hoistwarden::platform
