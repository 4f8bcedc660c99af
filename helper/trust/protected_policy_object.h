#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"

namespace hoistwarden::trust {

// Opens a directory, or a regular file for reading, walking from "/" without following a symbolic link
// in any component: a failed open is name + " is unavailable"; a symbolic link, an object of another
// kind or one without status is name + " has unsafe filesystem metadata". Raises WindowsHelperPolicyError.
platform::OwnedHandle OpenPolicyObjectWithoutLinks(const std::string& path, bool directory,
                                                   std::string_view name);

// Opens the helper's directory, executable or policy with OpenPolicyObjectWithoutLinks, then
// CheckProtectedObjectSecurity, and CheckNotWritableByPipeCaller when a caller's pidfd is given.
// Raises WindowsHelperPolicyError.
platform::OwnedHandle OpenProtectedPolicyObject(const std::string& path, bool directory,
                                                std::optional<int> callerPidfd, std::string_view name);

// Only root may change the object: it is owned by uid 0 and carries no access ACL (its DACL would not
// be protected), and it and every directory above it up to "/" pass the ownership rule for root and its
// group (platform/ownership_audit.h: no write for others, group write and ACL entries that write only
// for gid 0; a root-owned sticky ancestor may be writable by others). name + " protected DACL is
// unavailable" when its security cannot be read, " owner or DACL protection is invalid" for another
// owner or an ACL on the object, " grants untrusted write authority" for a write bit or an ancestor
// that fails.
void CheckProtectedObjectSecurity(const platform::OwnedHandle& object, std::string_view name);

// The caller (by its pidfd, never its pid) may not write the object or the directory that holds it
// (rename, delete): name + " is writable by the named-pipe caller". A root caller always may.
void CheckNotWritableByPipeCaller(const platform::OwnedHandle& object, int callerPidfd,
                                  std::string_view name);

}  // namespace hoistwarden::trust
