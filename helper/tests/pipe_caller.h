#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "child_process.h"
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

// Accepts one connection; -1 when accepting failed or the test let the caller go first.
inline int AcceptOne(int listener, const ScriptedChild::Control& control) {
  if (!control.awaitReadable(listener)) {
    return -1;
  }
  int connection = -1;
  do {
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (connection < 0 && errno == EINTR);
  return connection;
}

// Leaves the caller's end of the pipe to a process of its own that outlives the caller: it takes
// `connection`, or, when that is -1, accepts one on `listener` (waiting at most a minute), and holds it,
// discarding what arrives, until the other end closes it. Returns in the caller.
inline void HandOverToKeeper(int listener, int connection) {
  if (::fork() != 0) {
    return;
  }
  if (connection < 0) {
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, 60000) == 1) {
      connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
  }
  char byte = 0;
  while (connection >= 0 && ::recv(connection, &byte, 1, 0) > 0) {
  }
  ::_exit(0);
}

// The caller of an install, as a separate process: a forked child that binds an AF_UNIX stream socket
// on the abstract name `name` (as `user` when given), listens, and runs `script` with the listening
// socket. It listens once constructed. The script may wait for the test's signals and returns a text,
// which `finish` gives the test once the caller has ended.
class PipeCaller : public ScriptedChild {
 public:
  using Script = std::function<std::string(int listener, const Control& control)>;

  PipeCaller(const std::string& name, const Script& script, const ThrowawayUser* user = nullptr)
      : ScriptedChild([&](const Control& control) { return listenAndRun(name, script, user, control); }) {
    EXPECT_TRUE(awaitReady()) << finish();
  }

 private:
  static std::string listenAndRun(const std::string& name, const Script& script, const ThrowawayUser* user,
                                  const Control& control) {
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
    control.announceReady();
    return script(listener, control);
  }
};

}  // namespace hoistwarden::testing
