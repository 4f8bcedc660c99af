#pragma once

#include <utility>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// An open registry key: a key is a directory of the registry store, held by its directory descriptor.
// Move-only; moving leaves the source empty, and the key is closed exactly once.
class OwnedRegKey {
 public:
  OwnedRegKey() noexcept = default;
  explicit OwnedRegKey(OwnedHandle directory) noexcept : directory_(std::move(directory)) {}

  int get() const noexcept { return directory_.get(); }
  bool valid() const noexcept { return directory_.valid(); }
  void reset() noexcept { directory_.reset(); }

 private:
  OwnedHandle directory_;
};

// What a create-or-open of a key gives: a key, or nothing. Closed only when it holds one.
class OptionalRegKey {
 public:
  OptionalRegKey() noexcept = default;
  explicit OptionalRegKey(OwnedRegKey key) noexcept : key_(std::move(key)), engaged_(true) {}
  OptionalRegKey(OptionalRegKey&& other) noexcept;
  OptionalRegKey& operator=(OptionalRegKey&& other) noexcept;
  OptionalRegKey(const OptionalRegKey&) = delete;
  OptionalRegKey& operator=(const OptionalRegKey&) = delete;
  ~OptionalRegKey() = default;

  bool engaged() const noexcept { return engaged_; }
  // The key; an empty key when not engaged.
  const OwnedRegKey& key() const noexcept { return key_; }
  // Closes the key when engaged and leaves the owner without one.
  void reset() noexcept;

 private:
  OwnedRegKey key_;
  bool engaged_ = false;
};

}  // namespace hoistwarden::platform
