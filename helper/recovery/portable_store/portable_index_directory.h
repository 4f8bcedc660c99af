#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/sid.h"

namespace hoistwarden::recovery {

enum class IndexDirectoryDisposition : std::int32_t {
  openExisting = 1,
  createNew = 2,
  openOrCreate = 3,
};

// Opens or creates one folder of the per-user store below `parent`, never through a symbolic link.
// An opened folder must be a directory ("index component is not a directory") with exact-user
// security; a created one gets that security, is audited and flushed into `parent`. openExisting
// gives an empty handle for a missing name; createNew refuses an existing one ("index component
// already exists"); openOrCreate creates a missing name and, when another process created it first,
// opens and verifies that one. Another disposition: "index directory disposition is invalid". The
// folder is open for reading, so objects can be created and flushed below it.
platform::FileHandle OpenPortableIndexDirectory(const platform::FileHandle& parent, std::string_view name,
                                                IndexDirectoryDisposition disposition,
                                                const platform::Sid& userSid, std::string_view userSidString);

}  // namespace hoistwarden::recovery
