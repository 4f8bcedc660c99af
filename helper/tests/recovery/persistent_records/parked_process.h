#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "child_process.h"

namespace hoistwarden::testing {

// A forked process that runs `body` once, reports the byte it returns ('x' when it raised), and then
// waits until the test kills it, so that it stays a live process with its own identity meanwhile.
class ParkedProcess {
 public:
  explicit ParkedProcess(const std::function<char()>& body) {
    int pipe[2];
    EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe[0]);
      char report = 'x';
      try {
        report = body();
      } catch (...) {
      }
      [[maybe_unused]] const ssize_t written = ::write(pipe[1], &report, 1);
      for (;;) {
        ::pause();
      }
    }
    ::close(pipe[1]);
    ssize_t count = 0;
    do {
      count = ::read(pipe[0], &report_, 1);
    } while (count < 0 && errno == EINTR);
    if (count != 1) {
      report_ = 0;
    }
    ::close(pipe[0]);
    pidfd_ = OpenPidfd(pid_);
  }
  ParkedProcess(const ParkedProcess&) = delete;
  ParkedProcess& operator=(const ParkedProcess&) = delete;
  ~ParkedProcess() {
    kill();
    ::close(pidfd_);
  }

  pid_t pid() const { return pid_; }
  // A pidfd of the process; it stays open (and readable) after `kill`.
  int pidfd() const { return pidfd_; }
  char report() const { return report_; }
  // SIGKILL, then reap: the process is gone for good.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  char report_ = 0;
};

}  // namespace hoistwarden::testing
