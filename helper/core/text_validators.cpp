/*
 * Checks and converts short texts: hex, base64url nonces, version 4 UUIDs and UTF-8. The checks
 * look at byte values without regard to the locale, require the whole text to match, and report
 * bad input through their result instead of throwing.
 */
#include "core/text_validators.h"

#include <algorithm>

namespace hoistwarden::core {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kBase64UrlNonceLength = 43;

bool IsLowerHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsBase64UrlCharacter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// x stands for a lower-case hex digit and v for the variant digit; the other characters, including
// the 4 and the hyphens, must appear as written.
constexpr std::string_view kUuid4Shape = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";

bool MatchesUuid4ShapeAt(char shape, char c) noexcept {
  switch (shape) {
    case 'x':
      return IsLowerHexDigit(c);
    case 'v':
      return c == '8' || c == '9' || c == 'a' || c == 'b';
    default:
      return c == shape;
  }
}

}  // namespace

std::string EncodeHexLower(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Plain char may be signed, and a byte such as 0xAF would then give a negative index. As
    // unsigned it splits into 10 and 15, giving "af".
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

int HexDigitValue(char digit, HexLetters letters) noexcept {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  if (letters == HexLetters::eitherCase && digit >= 'A' && digit <= 'F') {
    return digit - 'A' + 10;
  }
  return -1;
}

bool DecodeHex(std::string_view text, std::span<std::uint8_t> bytes, HexLetters letters) noexcept {
  if (text.size() != bytes.size() * 2) {
    return false;
  }
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    const int high = HexDigitValue(text[index * 2], letters);
    const int low = HexDigitValue(text[index * 2 + 1], letters);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes[index] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

bool IsLowerHexSha256(std::string_view text) noexcept {
  return text.size() == kSha256HexLength && std::all_of(text.begin(), text.end(), IsLowerHexDigit);
}

bool IsBase64UrlNonce(std::string_view text) noexcept {
  return text.size() == kBase64UrlNonceLength && std::all_of(text.begin(), text.end(), IsBase64UrlCharacter);
}

bool IsLowercaseUuid4(std::string_view text) noexcept {
  // std::equal reads as many characters as the shape has, so the length must be tested first.
  return text.size() == kUuid4Shape.size() &&
         std::equal(kUuid4Shape.begin(), kUuid4Shape.end(), text.begin(), MatchesUuid4ShapeAt);
}

std::optional<std::size_t> CountStrictUtf8CodePoints(std::string_view text) noexcept {
  std::size_t codePoints = 0;
  std::size_t index = 0;
  while (index < text.size()) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    // The range of the second byte narrows for the leads whose shortest form or upper bound it
    // decides (E0, ED, F0, F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 80 80 would encode a character that fits in fewer bytes, and ED A0 80 the surrogate
      // U+D800; the narrowed ranges refuse both.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      // Reached by a stray continuation byte, by C0 and C1, which could only begin overlong forms,
      // and by F5 and above, which would pass U+10FFFF.
      return std::nullopt;
    }
    // index is below the size here, so the subtraction cannot wrap; a sequence cut off by the end
    // of the text is refused before its later bytes are read.
    if (text.size() - index < length) {
      return std::nullopt;
    }
    if (length > 1) {
      const auto second = static_cast<unsigned char>(text[index + 1]);
      if (second < low || second > high) {
        return std::nullopt;
      }
      for (std::size_t next = 2; next < length; ++next) {
        if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80) {
          return std::nullopt;
        }
      }
    }
    index += length;
    ++codePoints;
  }
  return codePoints;
}

bool IsStrictUtf8(std::string_view text) noexcept {
  return CountStrictUtf8CodePoints(text).has_value();
}

}  // namespace hoistwarden::core
