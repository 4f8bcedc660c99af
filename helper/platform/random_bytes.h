#pragma once

#include <cstdint>
#include <span>

namespace hoistwarden::platform {

// Fills `out` from the system's cryptographic random source; false (and `out` untouched) when the
// cryptography library cannot be initialised.
[[nodiscard]] bool FillRandomBytes(std::span<std::uint8_t> out) noexcept;

}  // namespace hoistwarden::platform
