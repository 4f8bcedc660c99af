/*
 * Listens on an abstract Unix socket and picks out the one connection that comes from a given
 * started process. The constructor leaves the socket bound and listening, so the name can be
 * handed to the helper afterwards. acceptHelper then waits on the listener and the helper's pidfd
 * together, and checks the kernel's record of each peer before giving its connection to the
 * caller.
 */
#include "system/helper_pipe_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

// Connections that may wait in the queue; strangers beyond it are refused by the system.
constexpr int kBacklog = 8;

// The caller passes the error number, so a failure found without a system call, such as a name
// that is too long, is reported the same way.
[[noreturn]] void PipeFailed(const std::string& what, int error) {
  throw PlatformFailure(verna_lift_error_code::kPipeFailed, what + ": " + std::strerror(error));
}

// The kernel recorded these credentials when the peer connected; the peer does not send them
// itself. The id is a sound key because an unreaped helper keeps its id even after it ends. If the
// credentials cannot be read, the peer counts as a stranger.
bool IsHelperPeer(int connection, const StartedProcess& helper, uid_t helperUid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.pid == helper.pid() && peer.uid == helperUid;
}

}  // namespace

HelperPipeServer::HelperPipeServer(std::string name) : name_(std::move(name)) {
  listener_.resetTo(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) PipeFailed("The helper pipe cannot be created", errno);
  // Zeroed, which also supplies the leading zero byte of sun_path that the copy below skips.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A leading zero byte puts the name in the abstract namespace; it is not zero-terminated.
  if (name_.size() + 1 > sizeof address.sun_path)
    PipeFailed("The helper pipe name is too long", ENAMETOOLONG);
  std::memcpy(address.sun_path + 1, name_.data(), name_.size());
  // In the abstract namespace every byte within this length belongs to the name, so passing sizeof
  // address would bind a different name padded with zeros. A 54-character name gives 2 + 1 + 54 =
  // 57.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
  // Fails if another socket already holds the name; an abstract name cannot be taken over.
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    PipeFailed("The helper pipe name cannot be bound", errno);
  }
  if (::listen(listener_.get(), kBacklog) != 0) PipeFailed("The helper pipe cannot listen", errno);
}

std::optional<OwnedHandle> HelperPipeServer::acceptHelper(const StartedProcess& helper, uid_t helperUid,
                                                          std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Measured again on each pass from the fixed deadline, so a rejected stranger or a signal does
    // not restart the full wait.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {helper.pidfd(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, left.count() <= 0 ? 0 : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) PipeFailed("Waiting for the install helper failed", errno);
    // Looked at before the helper's end, so a helper that connected and ended at once still has
    // its connection returned, with whatever it wrote.
    if (entries[0].revents != 0) {
      OwnedHandle connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) {
        // The connecting side may give up between poll and accept; that concerns only its own
        // attempt, so waiting goes on.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        PipeFailed("The install helper's connection cannot be accepted", errno);
      }
      if (IsHelperPeer(connection.get(), helper, helperUid)) return connection;
      // A stranger: closed here, unheard.
      continue;
    }
    if (entries[1].revents != 0) return std::nullopt;
    if (ready == 0) {
      throw PlatformFailure(verna_lift_error_code::kHelperNotConnected,
                            "The install helper did not connect within its time.");
    }
  }
}

}  // namespace glowmere::runner
