#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "transactions/windows_portable_user_storage_error.h"

namespace hoistwarden::testing {

// The unprivileged account the refusal cases run as (nobody:nogroup).
inline constexpr std::uint32_t kUnprivilegedUid = 65534;
inline constexpr std::uint32_t kUnprivilegedGid = 65534;

// The full message of a storage refusal.
inline std::string StorageMessage(std::string_view detail) {
  return std::string(transactions::portable_storage_message::kPrefix) + std::string(detail);
}

template <typename Action>
void ExpectStorageError(Action&& action, std::string_view detail) {
  try {
    action();
    ADD_FAILURE() << "no error raised; expected \"" << detail << "\"";
  } catch (const transactions::WindowsPortableUserStorageError& error) {
    EXPECT_EQ(std::string(error.what()), StorageMessage(detail));
  }
}

// Runs `body` in a forked child that has dropped to `uid`:`gid` with no supplementary groups, and
// returns what the child reported: the text `body` returned, or the message of what it raised.
template <typename Body>
std::string RunAsUser(std::uint32_t uid, std::uint32_t gid, Body&& body) {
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
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      report = "credentials were not dropped";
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

}  // namespace hoistwarden::testing
