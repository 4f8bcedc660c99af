#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <utility>

namespace hoistwarden::testing {

// Runs `body` in a forked child once `prepare` (which drops credentials or lowers limits there)
// returned true, and returns what the child reported: the text `body` returned, the message of what it
// raised, or "the child could not be prepared". The test process itself keeps its credentials and
// limits; the child's gtest assertions would be lost, so it reports text.
template <typename Prepare, typename Body>
std::string RunInChild(Prepare&& prepare, Body&& body) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (child == 0) {
    ::close(ends[0]);
    std::string report;
    if (!prepare()) {
      report = "the child could not be prepared";
    } else {
      try {
        report = body();
      } catch (const std::exception& error) {
        report = error.what();
      }
    }
    const bool written =
        ::write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[512];
  for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(ends[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return report;
}

// Runs `body` in a child whose soft limit of open descriptors is `soft`.
template <typename Body>
std::string RunWithDescriptorLimit(rlim_t soft, Body&& body) {
  return RunInChild(
      [soft] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
          return false;
        }
        limit.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
      },
      std::forward<Body>(body));
}

// pidfd_open of `pid`: a descriptor the caller owns, or -1.
inline int OpenPidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

// A forked child that does nothing but wait, once `prepare` (which may drop its credentials) returned
// true, until the test lets it go: a live process of the test's making. `release` lets it go (it exits
// and stays unreaped until `finish`); `finish` also reaps it; the destructor does so when the test did
// not.
class ParkedChild {
 public:
  template <typename Prepare>
  explicit ParkedChild(Prepare&& prepare) {
    int ends[2];
    int ready[2];
    if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    child_ = ::fork();
    if (child_ < 0) {
      ADD_FAILURE() << "fork failed";
      return;
    }
    if (child_ == 0) {
      ::close(ends[1]);
      ::close(ready[0]);
      const char prepared = prepare() ? 'y' : 'n';
      [[maybe_unused]] const ssize_t told = ::write(ready[1], &prepared, 1);
      char byte = 0;
      while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ends[0]);
    ::close(ready[1]);
    release_ = ends[1];
    // The child is only of use once it runs as prepared.
    char prepared = 0;
    while (::read(ready[0], &prepared, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    EXPECT_EQ(prepared, 'y') << "the parked child could not be prepared";
  }
  ParkedChild() : ParkedChild([] { return true; }) {}
  ParkedChild(const ParkedChild&) = delete;
  ParkedChild& operator=(const ParkedChild&) = delete;
  ~ParkedChild() { finish(); }

  // The child's id; it stays the id of the reaped child after `finish`.
  pid_t pid() const { return child_; }

  void release() {
    if (release_ >= 0) {
      ::close(std::exchange(release_, -1));
    }
  }

  // Lets the child go and reaps it: afterwards it has exited.
  void finish() {
    release();
    if (child_ > 0 && !reaped_) {
      reaped_ = true;
      int status = 0;
      EXPECT_EQ(::waitpid(child_, &status, 0), child_);
      EXPECT_TRUE(WIFEXITED(status)) << "parked child status " << status;
    }
  }

 private:
  pid_t child_ = -1;
  bool reaped_ = false;
  int release_ = -1;
};

}  // namespace hoistwarden::testing
