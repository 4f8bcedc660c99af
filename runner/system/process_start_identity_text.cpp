/*
 * Writes a 64-bit identity as prefixed hex text of fixed width.
 */
#include "system/process_start_identity_text.h"

#include <array>

namespace glowmere::runner {

std::string FormatProcessStartIdentity(std::uint64_t identity) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::array<char, 16> hex{};
  // Fills from the last digit backwards, so unused places become zeros: 0x1a2b gives
  // "linux:0000000000001a2b".
  for (std::size_t i = hex.size(); i-- > 0; identity >>= 4) hex[i] = kDigits[identity & 0xF];
  return "linux:" + std::string(hex.data(), hex.size());
}

}  // namespace glowmere::runner
