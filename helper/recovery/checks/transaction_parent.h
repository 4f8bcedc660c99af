#pragma once

#include <string_view>

#include "platform/file_handle.h"

namespace hoistwarden::recovery {

// The directory that holds the target `targetPath` (the path without its last component), opened
// once from "/" without following links. A parent that cannot be opened raises "persistent transaction
// parent is unavailable"; a link on the way or an object other than a plain directory "persistent
// transaction parent is not authoritative".
platform::FileHandle OpenTransactionParent(std::string_view targetPath);

}  // namespace hoistwarden::recovery
