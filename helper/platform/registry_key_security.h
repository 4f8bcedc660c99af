#pragma once

#include <optional>

#include "platform/posix_security.h"
#include "platform/security_descriptor.h"
#include "platform/user_account.h"

namespace hoistwarden::platform {

// A registry key is a directory of the registry store. Its rights map to directory bits: reading values
// and listing subkeys (query value, enumerate, notify, read control) is r and x, setting a value or
// creating a subkey is w.

// The POSIX security creating a key with `descriptor` applies: the key rights read as the directory
// rights above, then PosixSecurityFromDescriptor. "(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)" owned by
// Administrators gives root:root 0755, without the AU entry 0700. nullopt where Linux cannot express it.
std::optional<PosixSecurity> KeyPosixSecurityFromDescriptor(const SecurityDescriptor& descriptor,
                                                            const UserAccounts& accounts);

// The key descriptor that stands for a key directory's real security: owner and group by their SIDs
// (uid 0 LocalSystem, gid 0 Administrators); a DACL, protected unless an access ACL or a set-id or
// sticky bit adds what the entries cannot show, of full key access for LocalSystem and, when root owns
// the key, Administrators (an elevated administrator is root), then the rights of the owner bits for
// another owner, of the group bits for the group, of the other bits for Authenticated Users, each only
// when not 0. rwx is full key access (KA), r-x key read (KR), w adds set value and create subkey.
SecurityDescriptor DeriveKeySecurityDescriptor(const PosixSecurity& security);

}  // namespace hoistwarden::platform
