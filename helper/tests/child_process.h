#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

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

}  // namespace hoistwarden::testing
