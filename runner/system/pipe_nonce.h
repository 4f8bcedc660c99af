#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glowmere::runner {

// The unpadded base64url text of `bytes` (RFC 4648 section 5): 32 bytes give 43 characters.
std::string EncodeBase64UrlUnpadded(std::span<const std::uint8_t> bytes);

// A fresh pipe nonce: 32 random bytes as 43 base64url characters. Raises a PlatformFailure
// "pluginFailure" when the system's random source cannot be used.
std::string GeneratePipeNonce();

// The abstract socket name, and the pipe argument of the helper, for a nonce: "verna-lift-<nonce>".
std::string PipeNameForNonce(const std::string& nonce);

}  // namespace glowmere::runner
