#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hoistwarden {

// Decodes standard padded base64 (RFC 4648 alphabet) and accepts only its canonical form: no white
// space, no URL-safe symbols, no missing padding, and zero bits under the padding, so one byte string
// has exactly one accepted text. JsonError with a descriptor_message otherwise.
std::vector<std::uint8_t> DecodeBase64Strict(std::string_view text);

}  // namespace hoistwarden
