#pragma once

#include <cstdint>
#include <optional>

#include "platform/security_descriptor.h"
#include "platform/user_account.h"

namespace hoistwarden::platform {

// The security of a file or directory as Linux keeps it.
struct PosixSecurity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t mode = 0;  // permission bits with the set-id and sticky bits (07777)
  bool directory = false;
  // A POSIX access ACL (the "system.posix_acl_access" attribute) grants what the mode does not show.
  bool accessAcl = false;

  friend bool operator==(const PosixSecurity&, const PosixSecurity&) = default;
};

// The descriptor that stands for a file's POSIX security, as a readback reports it:
// - owner: the SID of the uid (uid 0 is LocalSystem);
// - group: the owner's SID when the gid is the owner's primary group (a user's own objects, as the
//   exact-user form writes them), else the SID of the gid (gid 0 is Administrators);
// - DACL, protected unless an access ACL or a set-id or sticky bit adds what the entries cannot
//   show; in this order, each inheritable to files and subdirectories (OI|CI) on a directory:
//   full access for LocalSystem (root overrides every mode), then the rights of the owner bits for the
//   owner, of the group bits for the SID of the gid, of the other bits for Users, each only when its
//   bits are not 0.
// Rights of a class: on a directory rwx is FA, on a file rw is FA (a descriptor has no execute bit of
// its own: whether a file runs is the creator's choice); otherwise GR, GW and GX for r, w and x.
SecurityDescriptor DeriveSecurityDescriptor(const PosixSecurity& security, const UserAccounts& accounts);

// The POSIX security that creating an object with `descriptor` applies, or nullopt when Linux
// cannot express the descriptor. Owner, group and a protected DACL must be present. The owner must be
// LocalSystem or Administrators (uid 0) or a user; the group Administrators or LocalSystem (gid 0), a
// group, or a user, which stands for the user's primary group. Every entry must allow, with no flags
// but OI and CI, and name the owner, LocalSystem, Administrators, Users or Authenticated Users, or the
// group when it is a group. The owner bits get the rights of the owner's entries, the group bits
// those of the group's entries when the group is a group, and all three classes those of Users and
// Authenticated Users; LocalSystem and Administrators count only as the owner, since root overrides
// the mode anyway. A right maps to r when it includes reading data (GA, GR, FR, FA ...), to w when it
// includes writing data, to x when it includes execution, and x on a file only when `executable`.
std::optional<PosixSecurity> PosixSecurityFromDescriptor(const SecurityDescriptor& descriptor, bool directory,
                                                         bool executable, const UserAccounts& accounts);

}  // namespace hoistwarden::platform
