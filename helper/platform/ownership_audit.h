#pragma once

#include <cstdint>
#include <vector>

#include "platform/access_acl_entries.h"
#include "platform/posix_security.h"

namespace hoistwarden::platform {

// The ownership rule: renames and deletions re-check an object's identity and then act by (parent, name),
// and programs run from what was checked, which is safe only while nobody but root and the trusted owner
// can change the object, its directory and every directory above it. This file is the one check of that
// rule; everything the helper trusts for who owns it runs it first.

// Whether root's group (gid 0) may write too: protected objects trust the Administrators it stands for.
enum class RootGroupWrite : bool { refused, allowed };

// What the rule reads of an object: owner, group and mode, and the entries of its access ACL.
struct AuditedSecurity {
  PosixSecurity posix;
  std::vector<AccessAclEntry> acl;
};

// Reads the security and access ACL of an object open for data. 0 or the errno of the failed call.
[[nodiscard]] int ReadAuditedSecurity(int descriptor, AuditedSecurity& security);

// Whether nobody but root and `trustedOwner` (and gid 0 where `rootGroup` allows) may write an object:
// it is owned by root or `trustedOwner`, everyone else has no write bit, its group has none, and no ACL
// entry grants write, after its mask, to another user or group. With an ACL the mode's group bits are
// the mask, so the entries themselves decide: a named entry or a mask with write alone grants nothing.
bool OnlyTrustedMayWrite(const AuditedSecurity& object, std::uint32_t trustedOwner,
                         RootGroupWrite rootGroup = RootGroupWrite::refused) noexcept;

// Whether only root and `trustedOwner` can add, rename or remove entries of a directory with this
// security: OnlyTrustedMayWrite. An ancestor owned by one of them may be writable by everyone through
// its sticky bit (as /tmp), since there nobody else can rename or remove an entry that root or the
// trusted owner owns; the audited folder itself may not.
bool IsOwnerControlledDirectory(const AuditedSecurity& directory, std::uint32_t trustedOwner, bool ancestor,
                                RootGroupWrite rootGroup = RootGroupWrite::refused) noexcept;

struct OwnershipAudit {
  int error = 0;  // the errno of a failed call; the verdict is false then
  bool ownerControlled = false;
};

// Audits the directory open for data and every directory above it up to the root of the file system.
// The ancestors are found through ".." from the descriptor itself, so they are the directories that
// really hold the object now, whatever path it was opened by; mount points are crossed as the kernel
// crosses them. At most two descriptors are open at a time.
OwnershipAudit AuditOwnerControlledChain(int directory, std::uint32_t trustedOwner,
                                         RootGroupWrite rootGroup = RootGroupWrite::refused) noexcept;

}  // namespace hoistwarden::platform
