/*
 * Starts programs and callbacks in forked processes and gathers the environments programs run
 * with. Both program starts share one path: PrepareStart builds all strings and pointer arrays
 * before the fork, BecomeProgram turns the forked process into the program, and a close-on-exec
 * pipe carries back the errno of a failure, while its end without data means the exec succeeded.
 * RunDetached and RunInChild run a function through RunApart instead, without such a pipe. A child
 * id handed out to a caller has to be passed to WaitForChildProgram, or the ended child stays a
 * zombie.
 */
#include "platform/detached_program_start.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/exec_vector.h"
#include "platform/owned_handle.h"
#include "platform/process_record.h"
#include "platform/system_error_kind.h"
#include "platform/system_roots.h"

namespace hoistwarden::platform {
namespace {

// Everything the started process needs, prepared before forking: after the fork only
// async-signal-safe calls run.
struct PreparedStart {
  // The two text vectors own the characters that `arguments` and `environment` point into, so they
  // must not change once the pointer arrays are built.
  std::vector<std::string> argumentTexts;
  std::vector<std::string> environmentTexts;
  std::vector<char*> arguments;
  std::vector<char*> environment;
  std::string folder;
  std::vector<gid_t> groups;
};

// Runs in the grandchild; returns only with the errno of the step that failed.
int BecomeProgram(const DetachedProgram& program, const PreparedStart& start) {
  if (::setsid() < 0) {
    return errno;
  }
  if (program.credentials) {
    const CredentialSnapshot& user = *program.credentials;
    // The user goes last: once uid 0 is given up, the process may no longer set its groups or gid.
    if (::setgroups(start.groups.size(), start.groups.data()) != 0 ||
        ::setresgid(user.gid, user.gid, user.gid) != 0 || ::setresuid(user.uid, user.uid, user.uid) != 0) {
      return errno;
    }
    uid_t real = 0;
    uid_t effective = 0;
    uid_t saved = 0;
    if (::getresuid(&real, &effective, &saved) != 0) {
      return errno;
    }
    // All three ids count, because a saved uid of 0 alone would let the program switch back to
    // root.
    if (user.uid != 0 && (real == 0 || effective == 0 || saved == 0)) {
      return EPERM;
    }
  }
  // Entered with the new credentials, so the folder must be searchable for the target user.
  if (::chdir(start.folder.c_str()) != 0) {
    return errno;
  }
  // Opened without O_CLOEXEC on purpose: if it lands on 0-2 itself, dup2 onto the same number
  // changes nothing and the flag would close it at the exec.
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) {
    return errno;
  }
  for (int standard = 0; standard < 3; ++standard) {
    if (::dup2(null, standard) < 0) {
      return errno;
    }
  }
  // Every other descriptor, the program's own and the status pipe included, closes with the exec.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    return errno;
  }
  ::syscall(SYS_execveat, program.executable, "", start.arguments.data(), start.environment.data(),
            AT_EMPTY_PATH);
  // Reached only when execveat failed, since a successful exec does not return.
  return errno;
}

void Report(int status, int error) {
  [[maybe_unused]] const ssize_t written = ::write(status, &error, sizeof error);
}

PreparedStart PrepareStart(const DetachedProgram& program) {
  PreparedStart start;
  start.argumentTexts = {program.path};
  start.argumentTexts.insert(start.argumentTexts.end(), program.arguments.begin(), program.arguments.end());
  start.environmentTexts = program.environment;
  start.arguments = NullTerminated(start.argumentTexts);
  start.environment = NullTerminated(start.environmentTexts);
  // "/opt/tool/run" gives "/opt/tool"; "/run" has its slash at 0 and would give an empty text, so
  // "/" is set instead.
  const std::size_t slash = program.path.rfind('/');
  start.folder = slash == 0 ? "/" : program.path.substr(0, slash);
  if (program.credentials) {
    start.groups.assign(program.credentials->groups.begin(), program.credentials->groups.end());
  }
  // Leaving the function keeps the pointers valid, as a moved vector hands over its buffer with
  // the strings in it; a copy of the struct would still point into its source.
  return start;
}

// The pipe through which a started child reports the errno of a failed exec; both ends close on exec.
int OpenStatusPipe(OwnedHandle& reader, OwnedHandle& writer) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return LastError();
  }
  reader.resetTo(ends[0]);
  writer.resetTo(ends[1]);
  return 0;
}

// Collects an exited child whose status nobody needs.
void Reap(pid_t child) {
  int ignored = 0;
  while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
  }
}

// Runs `work` in a forked process set apart from its parent's descriptors: 0-2 on /dev/null, every
// other descriptor but `keep` closed; ends the process when `work` returns.
[[noreturn]] void RunApart(const std::function<void()>& work, int keep) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int standard = 0; null >= 0 && standard < 3; ++standard) {
    ::dup2(null, standard);
  }
  const auto first = static_cast<unsigned>(3);
  const auto kept = static_cast<unsigned>(keep);
  // With `keep` 7 the ranges 3-6 and 8 upwards are closed. With 3 the lower range would be 3-2,
  // which the call rejects, so it is skipped; a value below 3, such as -1, closes everything from
  // 3 on.
  if (keep < 3) {
    ::syscall(SYS_close_range, first, ~0U, 0U);
  } else {
    if (kept > first) {
      ::syscall(SYS_close_range, first, kept - 1, 0U);
    }
    ::syscall(SYS_close_range, kept + 1, ~0U, 0U);
  }
  // Ended by _exit rather than exit, so that exit handlers and buffered output copied from the
  // parent do not run a second time here.
  work();
  ::_exit(0);
}

// What the status pipe says once every writer closed it: nothing when the program image was executed.
int ReadStartStatus(const OwnedHandle& reader) {
  // Blocks until a report arrives or the last write end closes, so the caller must have dropped
  // its own write end before.
  int error = 0;
  ssize_t count = 0;
  do {
    count = ::read(reader.get(), &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return LastError();
  }
  // No bytes give 0 and a full int holding 2 gives ENOENT; a short read or a reported 0 becomes
  // EIO, so that neither passes for a start.
  return count == 0 ? 0 : (count == sizeof error && error != 0 ? error : EIO);
}

}  // namespace

int StartDetachedProgram(const DetachedProgram& program) {
  const PreparedStart start = PrepareStart(program);
  OwnedHandle reader;
  OwnedHandle writer;
  if (const int error = OpenStatusPipe(reader, writer); error != 0) {
    return error;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    return LastError();
  }
  if (child == 0) {
    // The middle process exits right after this fork, which leaves the grandchild to be adopted by
    // init or a subreaper.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      Report(writer.get(), errno);
    } else if (grandchild == 0) {
      Report(writer.get(), BecomeProgram(program, start));
    }
    ::_exit(0);
  }
  // While this process held a write end, the read below would never see the end of the pipe after
  // a successful exec.
  writer = OwnedHandle();
  Reap(child);
  return ReadStartStatus(reader);
}

int StartChildProgram(const DetachedProgram& program, pid_t& child) {
  const PreparedStart start = PrepareStart(program);
  OwnedHandle reader;
  OwnedHandle writer;
  if (const int error = OpenStatusPipe(reader, writer); error != 0) {
    return error;
  }
  const pid_t started = ::fork();
  if (started < 0) {
    return LastError();
  }
  if (started == 0) {
    Report(writer.get(), BecomeProgram(program, start));
    ::_exit(127);
  }
  writer = OwnedHandle();
  const int error = ReadStartStatus(reader);
  if (error != 0) {
    // The failed child is reaped here and `child` stays untouched, so the caller has nothing to
    // wait for after an error.
    Reap(started);
    return error;
  }
  child = started;
  return 0;
}

int WaitForChildProgram(pid_t child, int& exitStatus) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return LastError();
    }
  }
  // exit(3) gives 3 and SIGKILL (9) gives 137; a program that itself exits with 137 looks the
  // same.
  exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return 0;
}

int RunDetached(const std::function<void()>& work, int keep) {
  const pid_t child = ::fork();
  if (child < 0) {
    return LastError();
  }
  if (child == 0) {
    // Called before the second fork, so the detached process belongs to the new session without
    // leading it and cannot acquire a controlling terminal by opening one.
    if (::setsid() < 0) {
      ::_exit(1);
    }
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      RunApart(work, keep);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  if (const int error = WaitForChildProgram(child, status)) {
    return error;
  }
  // The middle process reports whether it could make the detached one.
  return status == 0 ? 0 : EAGAIN;
}

// A return of 0 only says that the fork worked; a failed setsid shows up later as exit status 1
// from the wait.
int RunInChild(const std::function<void()>& work, int keep, pid_t& child) {
  const pid_t started = ::fork();
  if (started < 0) {
    return LastError();
  }
  if (started == 0) {
    if (::setsid() < 0) {
      ::_exit(1);
    }
    RunApart(work, keep);
  }
  child = started;
  return 0;
}

int EnvironmentOfProcess(int pidfd, std::size_t limit, std::vector<std::string>& entries) {
  std::int64_t processId = 0;
  if (const int error = ProcessIdOfPidfd(pidfd, processId); error != 0) {
    return error;
  }
  const OwnedHandle record(
      ::open(("/proc/" + std::to_string(processId) + "/environ").c_str(), O_RDONLY | O_CLOEXEC));
  if (!record.valid()) {
    // A missing /proc entry means the process ended after its id was looked up.
    return errno == ENOENT ? ESRCH : LastError();
  }
  // The spare byte tells a full record from one too large: with a limit of 100, 100 bytes pass and
  // 101 give E2BIG. It also keeps the read size above 0, so a count of 0 can only mean the end.
  std::string content(limit + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t count = ::read(record.get(), content.data() + filled, content.size() - filled);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return LastError();
    }
    if (count == 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
    if (filled > limit) {
      return E2BIG;
    }
  }
  // The id in the /proc path could have been reused by another process. If the one behind the
  // pidfd still runs now, the id was its own during the whole read.
  if (const int error = RequirePidfdRunning(pidfd); error != 0) {
    return error;
  }
  content.resize(filled);
  std::vector<std::string> read;
  // "A=1\0B=2\0" gives "A=1" and "B=2": the final NUL puts `begin` at the size, so no empty entry
  // follows. A last entry without a NUL is kept too.
  for (std::size_t begin = 0; begin < content.size();) {
    const std::size_t end = content.find('\0', begin);
    const std::size_t stop = end == std::string::npos ? content.size() : end;
    read.push_back(content.substr(begin, stop - begin));
    begin = stop + 1;
  }
  entries = std::move(read);
  return 0;
}

std::optional<LoginAccount> LoginAccountOf(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A uid without an entry also returns 0, with `found` null. The entry's texts lie in `buffer`,
  // so they are copied into strings before it goes.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return LoginAccount{entry.pw_name, entry.pw_dir, entry.pw_shell};
}

std::vector<std::string> LoginEnvironmentOf(const LoginAccount& account) {
  std::vector<std::string> environment{"HOME=" + account.home, "USER=" + account.name,
                                       "LOGNAME=" + account.name, "SHELL=" + account.shell,
                                       "PATH=/usr/local/bin:/usr/bin:/bin"};
  const std::vector<std::string> testRoot = TestRootEnvironment();
  environment.insert(environment.end(), testRoot.begin(), testRoot.end());
  return environment;
}

}  // namespace hoistwarden::platform
