/*
 * Keeps an object's descriptor and its parent's behind shared pointers, so sharing a handle or
 * opening below it copies references, and a descriptor closes with its last holder.
 */
#include "platform/file_handle.h"

#include <utility>

namespace hoistwarden::platform {

FileHandle::FileHandle(OwnedHandle descriptor)
    : descriptor_(std::make_shared<const OwnedHandle>(std::move(descriptor))) {}

FileHandle::FileHandle(OwnedHandle descriptor, const FileHandle& parent, std::string name)
    : descriptor_(std::make_shared<const OwnedHandle>(std::move(descriptor))),
      parent_(parent.descriptor_),
      name_(std::move(name)) {}

FileHandle FileHandle::share() const {
  FileHandle shared;
  shared.descriptor_ = descriptor_;
  shared.parent_ = parent_;
  shared.name_ = name_;
  return shared;
}

FileHandle FileHandle::containingDirectory() const {
  FileHandle directory;
  directory.descriptor_ = parent_;
  return directory;
}

// Only this handle learns the new place: those made earlier by share() keep the old parent and
// name.
void FileHandle::rebind(const FileHandle& parent, std::string name) noexcept {
  parent_ = parent.descriptor_;
  name_ = std::move(name);
}

void FileHandle::reset() noexcept {
  descriptor_.reset();
  parent_.reset();
  name_.clear();
}

}  // namespace hoistwarden::platform
