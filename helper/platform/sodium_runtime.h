#pragma once

namespace hoistwarden::platform {

// Initialises libsodium once per process; false when the library cannot be used.
bool InitializeSodium() noexcept;

}  // namespace hoistwarden::platform
