#pragma once

#include <cstdint>

#include "platform/posix_security.h"

namespace hoistwarden::platform {

// The ownership rule: renames and deletions re-check an object's identity and then act by (parent, name),
// which is safe only while nobody but the trusted owner and root can change the parent and every directory
// above it. This audit is the one check of that rule; everything that changes a directory as a trusted
// principal runs it first.

// Whether only root and `trustedOwner` can add, rename or remove entries of a directory with this
// security: it is owned by one of them and neither its group nor everyone else may write it. An access
// ACL needs no reading of its own: with one, the mode's group bits are the ACL's mask, and a mask
// without write keeps every named user and group from writing too. An ancestor may be writable by
// everyone through its sticky bit (as /tmp), since there nobody else can rename or remove an entry that
// root or the trusted owner owns; the audited folder itself may not.
bool IsOwnerControlledDirectory(const PosixSecurity& security, std::uint32_t trustedOwner,
                                bool ancestor) noexcept;

struct OwnershipAudit {
  int error = 0;  // the errno of a failed call; the verdict is false then
  bool ownerControlled = false;
};

// Audits the open directory and every directory above it up to the root of the file system. The
// ancestors are found through ".." from the descriptor itself, so they are the directories that really
// hold the object now, whatever path it was opened by; mount points are crossed as the kernel crosses
// them. At most two descriptors are open at a time.
OwnershipAudit AuditOwnerControlledChain(int directory, std::uint32_t trustedOwner) noexcept;

}  // namespace hoistwarden::platform
