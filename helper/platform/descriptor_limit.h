#pragma once

namespace hoistwarden::platform {

// Raises the soft limit on open descriptors (RLIMIT_NOFILE) to the hard limit, as far as the system
// allows without privileges. The helper holds a bounded number of descriptors, but a soft limit of
// 1024 leaves little room for what the system and the libraries open. Returns 0 or the errno.
[[nodiscard]] int RaiseDescriptorLimitToHard() noexcept;

}  // namespace hoistwarden::platform
