#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/access_check.h"
#include "platform/owned_reg_key.h"

namespace hoistwarden::trust {

// Whether only trusted principals (LocalSystem, Administrators, TrustedInstaller) can have written the
// key: its stored descriptor and the descriptor that stands for its real POSIX security are each owned
// by one of them, have a protected DACL, and grant write-class rights to at least one principal and
// only to them. A key that cannot be read is not trusted.
bool IsTrustedRegistryKey(const platform::OwnedRegKey& key);

// Whether `caller` could have written the key: changed its directory, one of its values or its stored
// descriptor, by the mode or as the owner who may change the mode. Any doubt (no key, no caller, an
// unreadable file, an access ACL) answers yes.
bool CallerCanWriteRegistryKey(const platform::OwnedRegKey& key, const platform::CredentialSnapshot* caller);

// A clean REG_SZ value: UTF-8 of at most 65536 bytes ending in exactly one NUL byte and holding no
// other; the text without that NUL. Any other value, or none, is absent.
std::optional<std::string> ReadRegistryStringValue(const platform::OwnedRegKey& key, std::string_view name);

}  // namespace hoistwarden::trust
