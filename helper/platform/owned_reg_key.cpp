/*
 * Moves and resets an optional key so that its engaged flag and its descriptor change together; a
 * moved-from object reports no key and holds none.
 */
#include "platform/owned_reg_key.h"

#include <utility>

namespace hoistwarden::platform {

OptionalRegKey::OptionalRegKey(OptionalRegKey&& other) noexcept
    : key_(std::move(other.key_)), engaged_(std::exchange(other.engaged_, false)) {}

OptionalRegKey& OptionalRegKey::operator=(OptionalRegKey&& other) noexcept {
  if (this != &other) {
    key_ = std::move(other.key_);
    engaged_ = std::exchange(other.engaged_, false);
  }
  return *this;
}

void OptionalRegKey::reset() noexcept {
  key_.reset();
  engaged_ = false;
}

}  // namespace hoistwarden::platform
