#pragma once

#include <string>

namespace hoistwarden::platform {

// The rename behind every move the helper makes: renameat2 of (directory, name) to (directory, name),
// with RENAME_NOREPLACE unless `replace`. Returns 0 or the errno (ENOSYS where the kernel lacks
// renameat2). Tests put their own in to act between the helper's last check and the move.
class EntryRenamer {
 public:
  virtual ~EntryRenamer() = default;
  [[nodiscard]] virtual int rename(int fromDirectory, const std::string& fromName, int toDirectory,
                                   const std::string& toName, bool replace) const noexcept = 0;
};

// RenameEntry (platform/file_system_calls.h).
const EntryRenamer& SystemEntryRenamer() noexcept;

}  // namespace hoistwarden::platform
