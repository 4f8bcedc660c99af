#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace hoistwarden::testing {

// How a run of SystemCallKill ended.
enum class SystemCallKillEnd { killed, finished, failed };

// Hands the calling process to its parent's SystemCallKill, which counts its system calls from here on.
inline void MarkSystemCallCountStart() noexcept {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0) {
    ::_exit(2);
  }
}

// Which system calls a SystemCallKill counts.
struct SystemCallKillPoints {
  // The child runs untraced until `work` calls MarkSystemCallCountStart; the count starts there.
  bool fromMark = false;
  // Only the calls that may change a file system's contents: a kill at any other call leaves the same
  // files as one at the next such call, so a sweep of long checks between few writes stays short.
  bool fileChangesOnly = false;
};

// Whether the call the traced `child` enters may change a file system's contents: writes and flushes,
// renames, links and removals, new folders, owners, modes and attributes, and opens that create or
// truncate.
inline bool ChangesFiles(pid_t child, const __ptrace_syscall_info& info) {
  switch (info.entry.nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_truncate:
    case SYS_fallocate:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_syncfs:
    case SYS_sync:
    case SYS_sync_file_range:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_link:
    case SYS_linkat:
    case SYS_symlink:
    case SYS_symlinkat:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_mknod:
    case SYS_mknodat:
    case SYS_chmod:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_chown:
    case SYS_fchown:
    case SYS_lchown:
    case SYS_fchownat:
    case SYS_setxattr:
    case SYS_lsetxattr:
    case SYS_fsetxattr:
    case SYS_removexattr:
    case SYS_lremovexattr:
    case SYS_fremovexattr:
    case SYS_creat:
    case SYS_bind:
      return true;
    case SYS_open:
      return (info.entry.args[1] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat:
      return (info.entry.args[2] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat2: {
      // The flags lead the open_how structure in the child's memory.
      errno = 0;
      const long flags =
          ::ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void*>(info.entry.args[2]), nullptr);
      return errno != 0 || (flags & (O_CREAT | O_TRUNC)) != 0;
    }
    default:
      return false;
  }
}

// Runs `work` in a forked child traced by this process and kills it with SIGKILL as it enters its
// `killAt`-th counted system call (counted from 1; `points` says which calls count), so that the calls
// before it took effect and that one did not: a crash at each call of an operation, not only at the
// checkpoints its code names. `finished` when `work` returned (the child exited 0) before that call,
// `failed` when the child ended any other way or could not be traced.
inline SystemCallKillEnd SystemCallKill(const std::function<void()>& work, int killAt,
                                        SystemCallKillPoints points = {}) {
  const pid_t child = ::fork();
  if (child < 0) {
    return SystemCallKillEnd::failed;
  }
  if (child == 0) {
    if (!points.fromMark) {
      MarkSystemCallCountStart();
    }
    work();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return SystemCallKillEnd::failed;
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? SystemCallKillEnd::finished : SystemCallKillEnd::failed;
  }
  if (!WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
               reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL))) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return SystemCallKillEnd::failed;
  }
  int entered = 0;
  int pendingSignal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pendingSignal))) !=
            0 ||
        ::waitpid(child, &status, 0) != child) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return SystemCallKillEnd::failed;
    }
    pendingSignal = 0;
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status) == 0 ? SystemCallKillEnd::finished : SystemCallKillEnd::failed;
    }
    if (WIFSIGNALED(status)) {
      return SystemCallKillEnd::failed;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pendingSignal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return SystemCallKillEnd::failed;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && (!points.fileChangesOnly || ChangesFiles(child, info)) &&
        ++entered == killAt) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return SystemCallKillEnd::killed;
    }
  }
}

}  // namespace hoistwarden::testing
