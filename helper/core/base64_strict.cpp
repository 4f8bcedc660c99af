/*
 * Turns base64 text into bytes four symbols at a time, through a 256-entry table built at compile
 * time. Each group passes the padding check, then the alphabet check, then the spare-bit check
 * before its one to three bytes are appended. The first failure throws, so a caller gets no
 * partial result.
 */
#include "core/base64_strict.h"

#include <array>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"

namespace hoistwarden {

namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> MakeSymbolTable() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kSymbolValue = MakeSymbolTable();

}  // namespace

std::vector<std::uint8_t> DecodeBase64Strict(std::string_view text) {
  // Empty text is refused too, although 0 is a multiple of 4.
  if (text.empty() || text.size() % 4 != 0) {
    throw JsonError(descriptor_message::kBase64Length);
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const std::string_view symbols = text.substr(group, 4);
    const bool third_padding = symbols[2] == '=';
    const bool fourth_padding = symbols[3] == '=';
    const bool last_group = group + 4 == text.size();
    // Padding may only be the last one or two symbols of the last group: "QQ==" passes, "QQ=A"
    // does not.
    if ((third_padding && !fourth_padding) || (!last_group && (third_padding || fourth_padding)) ||
        symbols[0] == '=' || symbols[1] == '=') {
      throw JsonError(descriptor_message::kBase64Padding);
    }
    std::array<std::uint32_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
      // The value stays 0 for padding; looked up in the table, '=' would be refused as outside the
      // alphabet.
      if (symbols[i] == '=') {
        continue;
      }
      const int value = kSymbolValue[static_cast<unsigned char>(symbols[i])];
      if (value == kNotInAlphabet) {
        throw JsonError(descriptor_message::kBase64Byte);
      }
      values[i] = static_cast<std::uint32_t>(value);
    }
    // "QQ==" ends in Q = 16, whose low four bits are zero; "QR==" ends in R = 17 and is refused.
    if ((third_padding && (values[1] & 0x0f) != 0) ||
        (fourth_padding && !third_padding && (values[2] & 0x03) != 0)) {
      throw JsonError(descriptor_message::kBase64PaddingBits);
    }
    const std::uint32_t bits = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (!third_padding) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    if (!fourth_padding) {
      bytes.push_back(static_cast<std::uint8_t>(bits));
    }
  }
  return bytes;
}

}  // namespace hoistwarden
