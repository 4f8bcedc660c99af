/*
 * Decodes padded base64 strictly, collecting six bits per symbol in an accumulator and emitting
 * three bytes after every fourth symbol. A shorter last group is finished after the loop according
 * to its padding. Failure of any kind gives nullopt, while empty text decodes to an empty array.
 */
#include "update/core/release_base64.h"

#include <cstdint>

namespace glowmere::update {

namespace {

// The six-bit value of a symbol, or -1. `urlSafe` picks the alphabet of "-" and "_".
int symbolValue(char16_t symbol, bool urlSafe) {
  if (symbol >= u'A' && symbol <= u'Z') return symbol - u'A';
  if (symbol >= u'a' && symbol <= u'z') return symbol - u'a' + 26;
  if (symbol >= u'0' && symbol <= u'9') return symbol - u'0' + 52;
  if (symbol == (urlSafe ? u'-' : u'+')) return 62;
  if (symbol == (urlSafe ? u'_' : u'/')) return 63;
  return -1;
}

}  // namespace

std::optional<QByteArray> decodePaddedBase64(QStringView text, Base64Alphabets alphabets) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  // One "-" or "_" switches the whole text to the URL-safe alphabet, where "+" and "/" are no
  // symbols, so a mixed text is refused.
  const bool urlSafe =
      alphabets == Base64Alphabets::StandardOrUrlSafe && (text.contains(u'-') || text.contains(u'_'));
  qsizetype padding = 0;
  if (text.endsWith(u"==")) {
    padding = 2;
  } else if (text.endsWith(u'=')) {
    padding = 1;
  }
  QByteArray bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  // Only the trailing padding is left out; an "=" elsewhere reaches symbolValue and fails, as the
  // second symbol of "A===" does.
  for (qsizetype at = 0; at < text.size() - padding; ++at) {
    const int value = symbolValue(text[at].unicode(), urlSafe);
    if (value < 0) {
      return std::nullopt;
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (at % 4 == 3) {
      bytes.append(static_cast<char>(bits >> 16));
      bytes.append(static_cast<char>(bits >> 8));
      bytes.append(static_cast<char>(bits));
      bits = 0;
    }
  }
  if (padding == 2) {
    // Two symbols carry one byte; their last four bits lie under the padding and must be zero.
    if ((bits & 0x0F) != 0) {
      return std::nullopt;
    }
    bytes.append(static_cast<char>(bits >> 4));
  } else if (padding == 1) {
    // Three symbols carry 18 bits, two bytes and two spare bits that must be zero: "TWE=" gives
    // 79236, whose bytes are 77 and 97, "Ma".
    if ((bits & 0x03) != 0) {
      return std::nullopt;
    }
    bytes.append(static_cast<char>(bits >> 10));
    bytes.append(static_cast<char>(bits >> 2));
  }
  return bytes;
}

}  // namespace glowmere::update
