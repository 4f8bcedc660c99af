#include "core/text_validators.h"

#include <algorithm>

namespace hoistwarden::core {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kSha256HexLength = 64;
constexpr std::size_t kBase64UrlNonceLength = 43;

bool IsLowerHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsBase64UrlCharacter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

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
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

bool IsLowerHexSha256(std::string_view text) noexcept {
  return text.size() == kSha256HexLength && std::all_of(text.begin(), text.end(), IsLowerHexDigit);
}

bool IsBase64UrlNonce(std::string_view text) noexcept {
  return text.size() == kBase64UrlNonceLength && std::all_of(text.begin(), text.end(), IsBase64UrlCharacter);
}

bool IsLowercaseUuid4(std::string_view text) noexcept {
  return text.size() == kUuid4Shape.size() &&
         std::equal(kUuid4Shape.begin(), kUuid4Shape.end(), text.begin(), MatchesUuid4ShapeAt);
}

}  // namespace hoistwarden::core
