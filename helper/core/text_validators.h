#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hoistwarden::core {

// A-Z or a-z.
constexpr bool IsAsciiLetter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Two characters of "0123456789abcdef" per byte, high half first.
std::string EncodeHexLower(std::string_view bytes);

// Which letters a hex decoder takes: stored texts this program writes are lower case, JSON escapes
// and older file ids may be either.
enum class HexLetters { lowerOnly, eitherCase };

// The value 0-15 of one hex digit, or -1 for any other character.
int HexDigitValue(char digit, HexLetters letters) noexcept;

// Fills `bytes` from exactly twice as many hex digits, high half first; false (with `bytes` left
// unspecified) for any other length or character.
bool DecodeHex(std::string_view text, std::span<std::uint8_t> bytes, HexLetters letters) noexcept;

// Exactly 64 characters, each 0-9 or a-f.
inline constexpr std::size_t kSha256HexLength = 64;

bool IsLowerHexSha256(std::string_view text) noexcept;

// Exactly 43 characters of A-Z, a-z, 0-9, '-' and '_': the unpadded base64url text of 32 bytes.
// The unused low bits of the last character are not checked.
bool IsBase64UrlNonce(std::string_view text) noexcept;

// The whole text has the form ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$:
// a lower-case version 4 UUID of 36 characters, as transaction ids are.
bool IsLowercaseUuid4(std::string_view text) noexcept;

// The number of code points of well-formed UTF-8 (shortest forms only, no surrogate code points,
// nothing above U+10FFFF), or nothing for any other byte sequence. The byte 0 counts as a character.
std::optional<std::size_t> CountStrictUtf8CodePoints(std::string_view text) noexcept;
bool IsStrictUtf8(std::string_view text) noexcept;

}  // namespace hoistwarden::core
