#pragma once

namespace hoistwarden::platform {

// Sole owner of an open file descriptor (file, directory, pidfd, socket, event or lock file). Moving
// transfers the descriptor and leaves the source empty; the descriptor is closed exactly once.
class OwnedHandle {
 public:
  static constexpr int kEmpty = -1;

  OwnedHandle() noexcept = default;
  explicit OwnedHandle(int descriptor) noexcept : descriptor_(descriptor) {}
  OwnedHandle(OwnedHandle&& other) noexcept;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle();

  int get() const noexcept { return descriptor_; }
  // Every negative value counts as empty; descriptor 0 is a real descriptor here.
  bool valid() const noexcept { return descriptor_ >= 0; }
  // Closes the held descriptor when valid and leaves the owner empty.
  void reset() noexcept;
  // Closes the held descriptor when valid and takes ownership of `descriptor`.
  void resetTo(int descriptor) noexcept;

 private:
  int descriptor_ = kEmpty;
};

}  // namespace hoistwarden::platform
