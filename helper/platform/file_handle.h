#pragma once

#include <memory>
#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// An open file or directory together with the directory that holds it and its name there.
//
// Linux cannot rename or unlink through a descriptor: both act on a (directory, name) pair. The
// handle therefore refers to its parent directory and knows its own name, and the primitives that
// change an object go through that pair only after proving that the name still refers to the object
// behind `descriptor()` (device, inode and birth time).
//
// Descriptors are shared, not duplicated: a handle opened below a directory keeps a reference to that
// directory's descriptor, so every child of one directory costs one descriptor of its own and the
// parent's stays open exactly as long as someone refers to it. A process with a thousand open files in
// one folder holds a thousand and one descriptors, not two thousand.
//
// A handle adopted without a parent (a directory the caller pinned by its path) can be read, listed,
// flushed and opened below, but not renamed or deleted.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(OwnedHandle descriptor);
  // An object opened below `parent` under `name`; refers to the parent's descriptor.
  FileHandle(OwnedHandle descriptor, const FileHandle& parent, std::string name);
  FileHandle(FileHandle&&) noexcept = default;
  FileHandle& operator=(FileHandle&&) noexcept = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int descriptor() const noexcept { return descriptor_ ? descriptor_->get() : OwnedHandle::kEmpty; }
  int parent() const noexcept { return parent_ ? parent_->get() : OwnedHandle::kEmpty; }
  const std::string& name() const noexcept { return name_; }
  bool valid() const noexcept { return descriptor_ && descriptor_->valid(); }
  bool hasParent() const noexcept { return parent_ && parent_->valid(); }

  // Another handle on the same open descriptor, with the same parent and name; no descriptor is
  // duplicated. Closing one leaves the other open.
  FileHandle share() const;
  // A handle on the parent's descriptor, without a parent of its own; empty when there is no parent.
  FileHandle containingDirectory() const;

  // Records where the object lives after it was renamed into `parent` under `name`.
  void rebind(const FileHandle& parent, std::string name) noexcept;
  // Lets go of the descriptor and of the parent (each closes once nothing refers to it) and forgets
  // the name.
  void reset() noexcept;

 private:
  std::shared_ptr<const OwnedHandle> descriptor_;
  std::shared_ptr<const OwnedHandle> parent_;
  std::string name_;
};

}  // namespace hoistwarden::platform
