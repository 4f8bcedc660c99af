#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace hoistwarden::testing {

// How a run of SystemCallKill ended.
enum class SystemCallKillEnd { killed, finished, failed };

// Runs `work` in a forked child traced by this process and kills it with SIGKILL as it enters its
// `killAt`-th system call (counted from 1), so that the calls before it took effect and that one did
// not: a crash at each call of an operation, not only at the checkpoints its code names. `finished`
// when `work` returned (the child exited 0) before that call, `failed` when the child ended any other
// way or could not be traced.
inline SystemCallKillEnd SystemCallKill(const std::function<void()>& work, int killAt) {
  const pid_t child = ::fork();
  if (child < 0) {
    return SystemCallKillEnd::failed;
  }
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0) {
      ::_exit(2);
    }
    work();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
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
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ++entered == killAt) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return SystemCallKillEnd::killed;
    }
  }
}

}  // namespace hoistwarden::testing
