#pragma once

#include <array>
#include <cstddef>

namespace hoistwarden {

// The bytes a JSON string never holds raw: the control bytes, the quote and the backslash. The reader
// ends a run of plain bytes at one, the canonical writer escapes each.
inline constexpr std::array<bool, 256> kJsonStringSpecialBytes = [] {
  std::array<bool, 256> special{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) special[byte] = true;
  special['"'] = true;
  special['\\'] = true;
  return special;
}();

inline bool IsJsonStringSpecialByte(unsigned char byte) {
  return kJsonStringSpecialBytes[byte];
}

}  // namespace hoistwarden
