#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"

namespace hoistwarden::transactions {

// Opens directories below a held root by their relative path, so that a walk over a large tree holds a
// bounded number of descriptors instead of one per entry. The handles along the most recently opened
// path are kept, up to kHeldLevels levels below the root, and serve the next path as far as the two
// share a prefix; every other directory is opened again one component at a time (openat2, no link
// followed, as OpenListedEntry). A directory opened again must still be the object the caller recorded
// for it: else "handle name no longer refers to the opened object" (unsafeObject).
class DirectoryPathCache {
 public:
  static constexpr std::size_t kHeldLevels = 16;

  // Shares the root's descriptor.
  explicit DirectoryPathCache(const platform::FileHandle& root);

  // The directory at `components` below the root (the root itself when empty), which was `expected`
  // when the caller first saw it. The reference stays valid until the next call.
  const platform::FileHandle& open(std::span<const std::string> components, const FileIdentity& expected);

  // Lets go of every handle below the root.
  void clear() noexcept;

 private:
  platform::FileHandle root_;
  std::vector<std::string> names_;            // the held path; names_[i] is held_[i]'s name
  std::vector<platform::FileHandle> held_;    // held_[i] is the directory at names_[0..i]
  std::optional<platform::FileHandle> deep_;  // a directory below kHeldLevels, the last one opened
};

}  // namespace hoistwarden::transactions
