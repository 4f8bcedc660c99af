#pragma once

#include <string_view>

namespace hoistwarden::trust {

// Whether an executable's final path lies where only root can change it: strictly inside one of
// SystemRoots' protected install roots (tried in order), and its containing directory and every
// directory above it pass the ownership rule for root and its group (platform/ownership_audit.h: owned
// by uid 0, no write for others, group write and ACL entries that write only for gid 0; a root-owned
// sticky ancestor counts since the root-owned component below it cannot be renamed). Judged by ownership, not
// by what the running process may do: root may write everything. A directory that cannot be opened without
// following a link, or any failure, gives false.
bool IsProtectedInstallLocation(std::string_view finalPath);

// The ownership half of that rule alone: the directory containing `finalPath` and every directory above
// it pass the ownership rule for root and its group. Any failure gives false.
bool IsInRootControlledFolder(std::string_view finalPath);

}  // namespace hoistwarden::trust
