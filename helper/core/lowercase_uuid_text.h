#pragma once

#include <string_view>

namespace hoistwarden::core {

// Exactly 36 characters: lower-case hex digits with a '-' at positions 8, 13, 18 and 23 and nowhere
// else (the 8-4-4-4-12 form). Version and variant digits are not checked; IsLowercaseUuid4 does that.
bool IsLowercaseUuidText(std::string_view text) noexcept;

}  // namespace hoistwarden::core
