/*
 * Builds a one-way, manual-reset event from a listening Unix socket, where the connection itself
 * is the signal and no data is sent. Creator and setter derive the same file name from the event
 * name and reach it through a directory descriptor. The creator binds, restricts the file, then
 * listens; its wait accepts queued connections and checks each peer's uid against the stored
 * setters. A connection made before the wait starts stays queued and still counts. Once the flag
 * is set, later waits return without touching the socket.
 */
#include "platform/named_event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/file_system_calls.h"
#include "platform/sid.h"
#include "platform/socket_peer.h"
#include "platform/system_error_kind.h"
#include "sha256/sha256_stream.h"

namespace hoistwarden::platform {
namespace {

constexpr const char* kEventSuffix = ".event";
constexpr unsigned kSocketFileMode = 0600;

// The address of `file` in the directory behind `directory`, through the descriptor's /proc link: at
// most 14 + 10 + 1 + 64 + 6 bytes, whatever the directory's own path.
int EventAddress(int directory, const std::string& file, sockaddr_un& address, socklen_t& length) {
  // For descriptor 7 the path is 16 + 70 = 86 characters, 87 with the terminating zero, which fits
  // the 108 bytes of sun_path on Linux.
  const std::string path = "/proc/self/fd/" + std::to_string(directory) + "/" + file;
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() + 1 > sizeof address.sun_path) {
    return ENAMETOOLONG;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return 0;
}

int NewStreamSocket(OwnedHandle& socket) {
  // Non-blocking mode lets wait empty the queue without sleeping in accept and keeps connect from
  // waiting on a full queue.
  socket.resetTo(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  return socket.valid() ? 0 : LastError();
}

}  // namespace

std::string NamedEventFileName(std::string_view eventName) {
  shared::Sha256Digest digest{};
  // A failed hash gives an empty name, which both callers turn into EIO.
  if (shared::Sha256OfBytes(eventName, digest)) {
    return {};
  }
  constexpr const char* kDigits = "0123456789abcdef";
  std::string name;
  for (const std::uint8_t byte : digest) {
    // High half first: byte 0xAF becomes "af". 32 bytes give 64 digits, 70 characters with the
    // suffix.
    name.push_back(kDigits[byte >> 4]);
    name.push_back(kDigits[byte & 0xF]);
  }
  return name + kEventSuffix;
}

std::vector<std::uint32_t> EventSetterUids(const SecurityDescriptor& descriptor) {
  constexpr std::uint32_t kEventModifyState = 0x2;
  std::vector<std::uint32_t> uids;
  // A descriptor without a DACL yields no setters at all, so every connection is then refused.
  if (!descriptor.dacl) {
    return uids;
  }
  for (const Ace& ace : *descriptor.dacl) {
    // Any one of the three bits is enough. Full event access, 0x1F0003, passes through its 0x2
    // bit, while a right to wait only, 0x100000, does not.
    if (ace.type != AceType::accessAllowed ||
        (ace.mask & (kGenericAll | kGenericWrite | kEventModifyState)) == 0) {
      continue;
    }
    const Principal principal = PrincipalOfSid(ace.sid);
    if (principal.kind == PrincipalKind::localSystem) {
      uids.push_back(0);
    } else if (principal.kind == PrincipalKind::user) {
      uids.push_back(principal.id);
    }
  }
  return uids;
}

// Relies on a moved-from OwnedHandle being invalid: otherwise destroying the source would remove
// the file the new object now owns.
NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : directory_(std::move(other.directory_)),
      socket_(std::move(other.socket_)),
      fileName_(std::move(other.fileName_)),
      setters_(std::move(other.setters_)),
      set_(other.set_) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    // The old file must be removed while its directory and name are still held. The self-check
    // above keeps an event from closing itself.
    close();
    directory_ = std::move(other.directory_);
    socket_ = std::move(other.socket_);
    fileName_ = std::move(other.fileName_);
    setters_ = std::move(other.setters_);
    set_ = other.set_;
  }
  return *this;
}

NamedEvent::~NamedEvent() {
  close();
}

void NamedEvent::close() noexcept {
  // socket_ is filled only after a successful bind, so a valid one means the file belongs to this
  // object. After the resets below, another call does nothing.
  if (socket_.valid() && directory_.valid()) {
    // The file goes before the socket closes, so no later creator's file of the same name is removed.
    [[maybe_unused]] const int removed = UnlinkEntry(directory_.get(), fileName_, false);
  }
  socket_.reset();
  directory_.reset();
}

int NamedEvent::create(int namespaceDirectory, std::string_view eventName, std::vector<std::uint32_t> setters,
                       NamedEvent& event) {
  NamedEvent created;
  created.fileName_ = NamedEventFileName(eventName);
  if (created.fileName_.empty()) {
    return EIO;
  }
  if (const int error = DuplicateDescriptor(namespaceDirectory, created.directory_)) {
    return error;
  }
  sockaddr_un address{};
  socklen_t length = 0;
  if (const int error = EventAddress(created.directory_.get(), created.fileName_, address, length)) {
    return error;
  }
  // Held in a local until bind succeeds: if the name is taken, the destructor of `created` finds
  // no socket and leaves the other creator's file in place.
  OwnedHandle socket;
  if (const int error = NewStreamSocket(socket)) {
    return error;
  }
  // bind creates the file and fails when the name exists in any form: create-only.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return LastError();
  }
  // From here on the file is ours and goes with the event.
  created.socket_ = std::move(socket);
  // The mode is set before listen, while connections are still refused, so nobody gets in under
  // the mode the umask left. A failure here removes the file again through the destructor.
  if (::fchmodat(created.directory_.get(), created.fileName_.c_str(), kSocketFileMode, 0) != 0 ||
      ::listen(created.socket_.get(), SOMAXCONN) != 0) {
    return LastError();
  }
  created.setters_ = std::move(setters);
  // Closes whatever event the caller's object held before; until this point that event is
  // untouched.
  event = std::move(created);
  return 0;
}

int NamedEvent::wait(int milliseconds, bool& set) {
  const Clock& clock = SystemClock();
  // A negative time counts as 0. The queue is still tried once before the deadline is looked at,
  // so a wait of 0 serves as a plain query.
  const auto deadline = clock.now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  while (!set_) {
    OwnedHandle peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.valid()) {
      SocketPeerCredentials credentials;
      if (ReadSocketPeerCredentials(peer.get(), credentials) == 0 &&
          std::find(setters_.begin(), setters_.end(), credentials.uid) != setters_.end()) {
        set_ = true;
      }
      // The peer is closed here whether or not it counted, and the next one in the queue is tried.
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
      return LastError();
    }
    // Rounded up, so 0.4 ms left becomes a 1 ms poll and not a busy loop of zero timeouts.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now()).count();
    if (left <= 0) {
      break;
    }
    pollfd entry{socket_.get(), POLLIN, 0};
    // The poll result is not inspected: after a wakeup, timeout or signal, the next accept and the
    // deadline decide.
    if (::poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      return LastError();
    }
  }
  set = set_;
  return 0;
}

int SetNamedEvent(int namespaceDirectory, std::string_view eventName) {
  const std::string fileName = NamedEventFileName(eventName);
  if (fileName.empty()) {
    return EIO;
  }
  sockaddr_un address{};
  socklen_t length = 0;
  if (const int error = EventAddress(namespaceDirectory, fileName, address, length)) {
    return error;
  }
  OwnedHandle socket;
  if (const int error = NewStreamSocket(socket)) {
    return error;
  }
  // A non-blocking AF_UNIX connect never sleeps: it is queued for the listener or fails at once.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return LastError();
  }
  return 0;
}

}  // namespace hoistwarden::platform
