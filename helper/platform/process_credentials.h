#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/access_check.h"

namespace hoistwarden::platform {

// The credentials a /proc/<pid>/status record shows: the effective uid ("Uid:" second field), the
// effective gid ("Gid:" second field) and the supplementary groups ("Groups:"). 0, ENODATA for an empty
// record, EIO for one that lacks or garbles a line.
[[nodiscard]] int ParseProcessStatusCredentials(std::string_view status, CredentialSnapshot& credentials);

// A snapshot of the credentials of the process behind `pidfd`, from `procRoot`/<pid>/status (tests give
// a tree of their own), taken only while the process lives: it is re-checked alive after the read, so
// the record cannot be that of a later process that was given the same id. 0 or the errno: EBADF for
// no pidfd, ESRCH when the process has exited or cannot be named from here, ENODATA and EIO as the
// parser says.
[[nodiscard]] int CredentialsOfProcess(int pidfd, CredentialSnapshot& credentials,
                                       std::string_view procRoot = "/proc");

// The same snapshot of this process, from `procRoot`/<own id>/status: 0, ESRCH when the record is
// missing, ENODATA and EIO as the parser says.
[[nodiscard]] int CredentialsOfCurrentProcess(CredentialSnapshot& credentials,
                                              std::string_view procRoot = "/proc");

// The real uid of this process (CurrentCredentials holds the effective one).
std::uint32_t CurrentRealUid() noexcept;

// Whether this process is elevated: its effective uid is 0.
bool IsProcessElevated() noexcept;

// Whether this process holds any effective capability, which can do what root does without being
// uid 0; where the helper must not be elevated, this refuses too. True also when the capabilities
// cannot be read.
bool HoldsEffectiveCapabilities() noexcept;

}  // namespace hoistwarden::platform
