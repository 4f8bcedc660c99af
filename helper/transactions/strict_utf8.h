#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::transactions {

// True when `text` is well-formed UTF-8: shortest forms only, no surrogate code points, nothing above
// U+10FFFF. The byte 0 is a valid (one-byte) character here; name checks refuse it separately.
bool IsStrictUtf8(std::string_view text) noexcept;

// The native name and path text of the helper is UTF-8 itself, so the two conversions between
// record text and native text are strict checks that return their input unchanged. They keep
// their roles (and their messages) so that records and names are refused at the same places:
// Utf8ToWide reads text out of a record ("invalid journal UTF-8"), WideToUtf8 writes a native path
// into one ("invalid Windows Unicode path"). Both refuse empty text.
std::string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::string_view text);

}  // namespace hoistwarden::transactions
