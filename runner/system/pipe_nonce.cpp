/*
 * Makes the random text that names a helper pipe: random bytes, encoded in an alphabet without
 * padding, then put behind a fixed prefix.
 */
#include "system/pipe_nonce.h"

#include <array>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "platform/random_bytes.h"

namespace glowmere::runner {

std::string EncodeBase64UrlUnpadded(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // The exact length, rounded up: 32 bytes give (128 + 2) / 3 = 43.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const std::uint8_t byte : bytes) {
    // Older bits run off the top harmlessly, since only the lowest count bits are still unread, at
    // most 12 here.
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(kAlphabet[(bits >> count) & 0x3F]);
    }
  }
  // Left-over bits are filled with zeros on the right. The single byte 0xFF gives "_" for its
  // first six bits, then 11 becomes 110000 (48), "w".
  if (count > 0) text.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
  return text;
}

std::string GeneratePipeNonce() {
  std::array<std::uint8_t, 32> bytes{};
  if (!hoistwarden::platform::FillRandomBytes(bytes)) {
    throw PlatformFailure(verna_lift_error_code::kPluginFailure,
                          "The system's random source cannot be used.");
  }
  return EncodeBase64UrlUnpadded(bytes);
}

std::string PipeNameForNonce(const std::string& nonce) {
  return "verna-lift-" + nonce;
}

}  // namespace glowmere::runner
