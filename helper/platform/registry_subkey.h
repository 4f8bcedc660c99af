#pragma once

#include <string_view>

#include "platform/owned_reg_key.h"

namespace hoistwarden::platform {

// Key operations relative to an open key, so that a key audited once is the key acted on. Each returns
// 0 or the errno of the failed step.

// Opens the existing subkey `name` (one component, the rules of registry_store.h) of `parent`, no link
// followed: ENOENT when missing, ENOTDIR for a symbolic link or another object, EINVAL for a bad name.
[[nodiscard]] int OpenRegistrySubkey(const OwnedRegKey& parent, std::string_view name, OwnedRegKey& key);

// RegFlushKey: fsync of the key's directory.
[[nodiscard]] int FlushRegistryKey(const OwnedRegKey& key);

}  // namespace hoistwarden::platform
