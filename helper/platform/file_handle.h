#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// An open file or directory together with the directory that holds it and its name there.
//
// Linux cannot rename or unlink through a descriptor: both act on a (directory, name) pair. The
// handle therefore carries its parent directory's descriptor and its own name, and the primitives
// that change an object go through that pair only after proving that the name still refers to the
// object behind `descriptor()` (device, inode and birth time). The parent descriptor is the handle's
// own (a duplicate where the caller keeps the original), so it lives exactly as long as the handle.
//
// A handle adopted without a parent (a directory the caller pinned by its path) can be read, listed,
// flushed and opened below, but not renamed or deleted.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(OwnedHandle descriptor) noexcept;
  FileHandle(OwnedHandle descriptor, OwnedHandle parent, std::string name) noexcept;

  int descriptor() const noexcept { return descriptor_.get(); }
  int parent() const noexcept { return parent_.get(); }
  const std::string& name() const noexcept { return name_; }
  bool valid() const noexcept { return descriptor_.valid(); }
  bool hasParent() const noexcept { return parent_.valid(); }

  // Records where the object lives after it was renamed.
  void rebind(OwnedHandle parent, std::string name) noexcept;
  // Closes both descriptors and forgets the name.
  void reset() noexcept;

 private:
  OwnedHandle descriptor_;
  OwnedHandle parent_;
  std::string name_;
};

}  // namespace hoistwarden::platform
