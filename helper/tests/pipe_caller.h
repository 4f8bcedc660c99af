#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "throwaway_user.h"

namespace hoistwarden::testing {

// A fresh pipe nonce: 43 random base64url characters.
inline std::string RandomPipeNonce() {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string nonce;
  for (int index = 0; index < 43; ++index) {
    nonce += kAlphabet[pick(source)];
  }
  return nonce;
}

// The 4-byte big-endian length of `length`, then `payload`.
inline std::string FrameBytes(std::uint32_t length, std::string_view payload) {
  std::string frame;
  for (int shift = 24; shift >= 0; shift -= 8) {
    frame += static_cast<char>(length >> shift & 0xFF);
  }
  return frame.append(payload);
}

// Writes every byte (blocking); false when the socket failed.
inline bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// Reads until the end of the stream (blocking): what arrived, or "<read failed>".
inline std::string ReceiveToEnd(int socket) {
  std::string received;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return "<read failed>";
    }
    if (count == 0) {
      return received;
    }
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

// Accepts one connection (blocking); -1 when accepting failed.
inline int AcceptOne(int listener) {
  int connection = -1;
  do {
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (connection < 0 && errno == EINTR);
  return connection;
}

// The caller of an install, as a separate process: a forked child that binds an AF_UNIX stream socket
// on the abstract name "verna-lift-<nonce>" (as `user` when given), listens, and runs `script` with the
// listening socket. The script may wait for the test's signals (`signal`) and returns a text, which
// `finish` gives the test once the caller has ended. Whatever the child's gtest assertions would say
// is lost, so scripts report text.
class PipeCaller {
 public:
  // What the script holds of the test: each `awaitSignal` returns once the test called `signal`, or
  // false once the test gave up on the caller.
  class Control {
   public:
    explicit Control(int signals) : signals_(signals) {}
    bool awaitSignal() const {
      char byte = 0;
      ssize_t count = 0;
      do {
        count = ::read(signals_, &byte, 1);
      } while (count < 0 && errno == EINTR);
      return count == 1;
    }

   private:
    int signals_;
  };
  using Script = std::function<std::string(int listener, const Control& control)>;

  PipeCaller(const std::string& name, const Script& script, const ThrowawayUser* user = nullptr) {
    int signals[2];
    int reports[2];
    if (::pipe2(signals, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    child_ = ::fork();
    if (child_ < 0) {
      ADD_FAILURE() << "fork failed";
      return;
    }
    if (child_ == 0) {
      ::close(signals[1]);
      ::close(reports[0]);
      const std::string report = runChild(name, script, user, signals[0]);
      const bool written =
          ::write(reports[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(signals[0]);
    ::close(reports[1]);
    signals_ = signals[1];
    reports_ = reports[0];
  }
  PipeCaller(const PipeCaller&) = delete;
  PipeCaller& operator=(const PipeCaller&) = delete;
  ~PipeCaller() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    closeIfOpen(signals_);
    closeIfOpen(reports_);
  }

  pid_t pid() const { return child_; }

  void signal() const { EXPECT_EQ(::write(signals_, "g", 1), 1); }

  // Waits for the caller to end and returns its report (again when called again). Once this returns,
  // the caller's pidfd is readable: the caller has exited.
  std::string finish() {
    if (ended_) {
      return report_;
    }
    closeIfOpen(signals_);
    int status = 0;
    EXPECT_EQ(::waitpid(child_, &status, 0), child_);
    ended_ = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "caller status " << status;
    // The report was written before the caller ended; a process it left behind may still hold the
    // pipe, so only what is there is read.
    ::fcntl(reports_, F_SETFL, O_NONBLOCK);
    char buffer[512];
    for (ssize_t count; (count = ::read(reports_, buffer, sizeof buffer)) > 0;) {
      report_.append(buffer, static_cast<std::size_t>(count));
    }
    return report_;
  }

 private:
  static std::string runChild(const std::string& name, const Script& script, const ThrowawayUser* user,
                              int signals) {
    if (user != nullptr &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(user->gid(), user->gid(), user->gid()) != 0 ||
         ::setresuid(user->uid(), user->uid(), user->uid()) != 0)) {
      return "the caller could not drop to its user";
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 8) != 0) {
      return "the caller could not listen";
    }
    return script(listener, Control(signals));
  }

  static void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
      ::close(descriptor);
      descriptor = -1;
    }
  }

  pid_t child_ = -1;
  bool ended_ = false;
  std::string report_;
  int signals_ = -1;
  int reports_ = -1;
};

}  // namespace hoistwarden::testing
