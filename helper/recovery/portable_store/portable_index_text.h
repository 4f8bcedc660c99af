#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::recovery {

// The per-user store's text rules. Native text is UTF-8 here, so the two conversions are strict checks
// that return their input; they keep the store's own messages.

// Refuses empty, over-long or ill-formed UTF-8 ("UTF-8 value is invalid").
std::string PortableIndexUtf8ToWide(std::string_view text);
// Empty stays empty; over-long "wide value is too long", ill-formed "wide value is invalid".
std::string PortableIndexWideToUtf8(std::string_view text);

// 64 lower-case hex digits of the SHA-256 of `bytes`; a failed step raises its "SHA-256 ..." message.
std::string PortableIndexSha256Hex(std::string_view bytes);

// An absolute path equal to its lexically normal form whose last component is not empty.
bool IsNormalAbsolutePathWithLeaf(std::string_view path);

}  // namespace hoistwarden::recovery
