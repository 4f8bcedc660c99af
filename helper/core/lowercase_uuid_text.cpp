/*
 * Checks a UUID text byte by byte, without allocating.
 */
#include "core/lowercase_uuid_text.h"

#include <cstddef>

namespace hoistwarden::core {

bool IsLowercaseUuidText(std::string_view text) noexcept {
  // With the length fixed first, the loop meets all four hyphen positions, so a shorter text
  // cannot pass.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_position = i == 8 || i == 13 || i == 18 || i == 23;
    const bool ok = hyphen_position ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

}  // namespace hoistwarden::core
