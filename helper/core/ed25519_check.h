#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hoistwarden {

inline constexpr std::size_t kEd25519SignatureBytes = 64;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;

// The EdDSA (Ed25519, SHA-512) check of a detached signature. False for a signature or key of any
// other length, for a key or signature the curve refuses, and when the library cannot start.
bool CheckEd25519Signature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> public_key,
                           std::string_view message);

}  // namespace hoistwarden
