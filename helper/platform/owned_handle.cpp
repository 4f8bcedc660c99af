#include "platform/owned_handle.h"

#include <unistd.h>

#include <utility>

namespace hoistwarden::platform {
namespace {

void CloseIfValid(int descriptor) noexcept {
  if (descriptor >= 0) {
    // Linux releases the descriptor even when close reports an error, so a retry could close a
    // descriptor another owner has since received; the error itself changes nothing for the owner.
    ::close(descriptor);
  }
}

}  // namespace

OwnedHandle::OwnedHandle(OwnedHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, kEmpty)) {}

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    resetTo(std::exchange(other.descriptor_, kEmpty));
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  CloseIfValid(descriptor_);
}

void OwnedHandle::reset() noexcept {
  resetTo(kEmpty);
}

void OwnedHandle::resetTo(int descriptor) noexcept {
  CloseIfValid(std::exchange(descriptor_, descriptor));
}

}  // namespace hoistwarden::platform
