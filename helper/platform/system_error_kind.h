#pragma once

#include <cerrno>
#include <cstdint>

namespace hoistwarden::platform {

// How the file primitives and the journal classify a failure; recovery decides on these kinds.
enum class SystemErrorKind : std::uint32_t {
  invalid = 0,       // a name, text, record, identity or limit was refused
  ioFailure = 1,     // a system call failed
  unsafeObject = 2,  // a symbolic link, a hard-linked file, or not the expected object
  busy = 3,          // another holder has the object locked
};

// The errno of the system call that just failed; EIO when the call left errno at 0.
inline int LastError() noexcept {
  return errno != 0 ? errno : EIO;
}

// The kind of a failed system call's errno.
SystemErrorKind SystemErrorKindFromErrno(int error) noexcept;

}  // namespace hoistwarden::platform
