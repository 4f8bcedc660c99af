/*
 * Starts a program with fork and exec, optionally as another user, and waits for its end with a
 * time limit. The constructor opens a pidfd for the child, awaitExit() polls it and then reaps the
 * child, and the destructor kills and reaps a child that was not reaped yet.
 */
#include "support/program_run.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "support/condition_wait.h"

extern char** environ;

namespace glowmere::runner::testing {

std::optional<ThrowawayUser> FindThrowawayUser() {
  if (::geteuid() != 0) return std::nullopt;
  // Uses one number for both ids, so it must be free as a user and as a group.
  for (uid_t id = 61000; id < 62000; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr) return ThrowawayUser{id, id};
  }
  return std::nullopt;
}

ProgramRun::ProgramRun(const std::vector<std::string>& argv, std::optional<ThrowawayUser> user) {
  // Built before the fork, because allocating memory in the child of a threaded process could
  // deadlock.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_ = ::fork();
  // Groups are changed before the user id, since giving up root first would remove the right to
  // change them. Exit code 126 means the switch failed, 127 that the program could not be
  // executed.
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec of a threaded process.
    if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(user->gid, user->gid, user->gid) != 0 ||
                 ::setresuid(user->uid, user->uid, user->uid) != 0)) {
      ::_exit(126);
    }
    ::execve(arguments[0], arguments.data(), environ);
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0));
  pidfd_.resetTo(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0U)));
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ProgramRun::awaitExit() {
  pollfd entry{pidfd_.get(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count()));
  if (ready <= 0) {
    ADD_FAILURE() << "process " << pid_ << " did not end in time";
    return std::nullopt;
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace glowmere::runner::testing
