#pragma once

#include <vector>

#include "platform/owned_reg_key.h"
#include "platform/posix_security.h"

namespace hoistwarden::platform {

// The POSIX security of every file a key directory holds (its values and its ".security" file),
// each opened without following a link. 0 or the errno of the first failed step: a file that cannot
// be opened or read leaves the answer unknown.
[[nodiscard]] int ReadRegistryKeyFileSecurities(const OwnedRegKey& key, std::vector<PosixSecurity>& files);

}  // namespace hoistwarden::platform
