#pragma once

#include "platform/posix_security.h"

namespace hoistwarden::platform {

// Who may change an object the helper trusts: nobody but root. Root is uid 0; gid 0 is its group.

// Whether `group` lets the object's group write it without making it untrusted: only gid 0 may.
enum class GroupWrite : bool { refused, rootGroupOnly };

// Whether only root may write an object with this security: owned by uid 0, no access ACL (it could
// grant a named user what the mode does not show), no write bit for others, and a group write bit
// only where `group` allows it for gid 0.
bool OnlyRootMayWrite(const PosixSecurity& security, GroupWrite group) noexcept;

struct RootWrittenChainAudit {
  int error = 0;  // the errno of a failed call; the verdict is false then
  bool rootWrittenOnly = false;
};

// Audits an open directory and every directory above it up to the root of the file system, found through
// ".." from the descriptor, so they are the directories that really hold it now. The directory and
// each ancestor must pass OnlyRootMayWrite, except that a root-owned ancestor with the sticky bit may be
// writable by others (as /tmp): there nobody but root can rename or remove the root-owned entry below
// it. The descriptor must be open for data (the ACL attribute cannot be read through O_PATH); a
// descriptor of anything but a directory gives ENOTDIR.
RootWrittenChainAudit AuditRootWrittenChain(int descriptor, GroupWrite group) noexcept;

}  // namespace hoistwarden::platform
