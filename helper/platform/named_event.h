#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_handle.h"
#include "platform/security_descriptor.h"

namespace hoistwarden::platform {

// A named event: an AF_UNIX stream socket listening in an object namespace directory (one only root, or
// only the user, may write), in the file "<lower-case hex SHA-256 of the event name>.event". Such a
// name fits a socket address under any directory: bind and connect go through
// "/proc/self/fd/<directory descriptor>/<file>", so no path is resolved twice either. Creating binds and
// listens (a name that exists in any form fails: create-only); setting is a connection; the creator
// counts a connection as set only when the peer's uid (SO_PEERCRED, fixed by the kernel at connect) is
// one the event lets set it, and closes every other one unheard.

// The file name of an event in its namespace directory.
std::string NamedEventFileName(std::string_view eventName);

// The uids an event's descriptor lets set it: those of LocalSystem (uid 0) and of users whose allowing
// entry grants full access, generic write or the event's modify-state right (0x2). Groups, Users and
// everyone else set no event: a group member is no single principal the peer check can name.
std::vector<std::uint32_t> EventSetterUids(const SecurityDescriptor& descriptor);

class NamedEvent {
 public:
  NamedEvent() = default;
  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  // Closes the socket and removes its file.
  ~NamedEvent();

  // Creates the event `eventName` in the namespace directory `namespaceDirectory` (the descriptor is
  // duplicated and kept), its socket file readable and writable by the creator alone; only peers whose
  // uid is in `setters` set it. 0, or the errno: EADDRINUSE when the name exists (also as a file a
  // killed creator left).
  [[nodiscard]] static int create(int namespaceDirectory, std::string_view eventName,
                                  std::vector<std::uint32_t> setters, NamedEvent& event);

  // Waits up to `milliseconds` for the event to be set; once set it stays set (manual reset). 0 with
  // `set` telling whether it is, or the errno of a failed call.
  [[nodiscard]] int wait(int milliseconds, bool& set);

 private:
  void close() noexcept;

  OwnedHandle directory_;
  OwnedHandle socket_;
  std::string fileName_;
  std::vector<std::uint32_t> setters_;
  bool set_ = false;
};

// Sets the event `eventName` of the namespace directory: one connection, closed at once. 0 when a
// listener took it (whether the listener counts it is the listener's decision), ENOENT or ECONNREFUSED
// when the event does not exist or its creator is gone, another errno when the connection failed.
[[nodiscard]] int SetNamedEvent(int namespaceDirectory, std::string_view eventName);

}  // namespace hoistwarden::platform
