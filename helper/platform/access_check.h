#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix_security.h"

namespace hoistwarden::platform {

// A snapshot of a process's credentials: what a token holds.
struct CredentialSnapshot {
  std::uint32_t uid = 0;              // effective uid; 0 is elevated
  std::uint32_t gid = 0;              // effective gid
  std::vector<std::uint32_t> groups;  // supplementary groups
};

// The running process's effective uid and gid and its supplementary groups.
CredentialSnapshot CurrentCredentials();

// Access asked of an object, as mode bits.
inline constexpr std::uint32_t kReadAccess = 4;
inline constexpr std::uint32_t kWriteAccess = 2;
inline constexpr std::uint32_t kExecuteAccess = 1;

// What `token` may do with an object, evaluated over its mode the way the kernel does: root gets
// read and write, and execute on a directory or on a file with any execute bit; the owner gets the
// owner bits, a member of the group (effective or supplementary) the group bits, everyone else the
// other bits. An access ACL is not evaluated: the ownership audit (ownership_audit.h) refuses objects
// whose ACL lets anyone else write.
std::uint32_t GrantedAccess(const PosixSecurity& object, const CredentialSnapshot& token) noexcept;

// True when every bit of `desired` is granted.
bool AccessCheck(const PosixSecurity& object, const CredentialSnapshot& token,
                 std::uint32_t desired) noexcept;

}  // namespace hoistwarden::platform
