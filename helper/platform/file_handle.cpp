#include "platform/file_handle.h"

#include <utility>

namespace hoistwarden::platform {

FileHandle::FileHandle(OwnedHandle descriptor) noexcept : descriptor_(std::move(descriptor)) {}

FileHandle::FileHandle(OwnedHandle descriptor, OwnedHandle parent, std::string name) noexcept
    : descriptor_(std::move(descriptor)), parent_(std::move(parent)), name_(std::move(name)) {}

void FileHandle::rebind(OwnedHandle parent, std::string name) noexcept {
  parent_ = std::move(parent);
  name_ = std::move(name);
}

void FileHandle::reset() noexcept {
  descriptor_.reset();
  parent_.reset();
  name_.clear();
}

}  // namespace hoistwarden::platform
