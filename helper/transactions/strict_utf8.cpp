/*
 * Checks byte strings for well-formed UTF-8 and builds the two text conversions of the journal on
 * that one check. IsStrictUtf8 walks the text a character at a time: the lead byte fixes the
 * length and the range of the second byte, and any further bytes need only be continuation bytes.
 * Both conversions go through RequireStrictUtf8 and differ only in the message they raise.
 */
#include "transactions/strict_utf8.h"

#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

bool IsContinuation(unsigned char byte) noexcept {
  return (byte & 0xC0) == 0x80;
}

std::string RequireStrictUtf8(std::string_view text, std::string_view message) {
  if (text.empty() || !IsStrictUtf8(text)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, message);
  }
  return std::string(text);
}

}  // namespace

bool IsStrictUtf8(std::string_view text) noexcept {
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
      // Below A0, the byte after E0 would spell a code point under U+0800 in three bytes; above
      // 9F, the byte after ED would form a surrogate, as in ED A0 80 (U+D800).
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // Must come before any read past the lead: E2 82 at the end of the text leaves 2 bytes where 3
    // are needed.
    if (text.size() - index < length) {
      return false;
    }
    if (length > 1) {
      const auto second = static_cast<unsigned char>(text[index + 1]);
      if (second < low || second > high) {
        return false;
      }
      for (std::size_t next = 2; next < length; ++next) {
        if (!IsContinuation(static_cast<unsigned char>(text[index + next]))) {
          return false;
        }
      }
    }
    index += length;
  }
  return true;
}

std::string Utf8ToWide(std::string_view text) {
  return RequireStrictUtf8(text, journal_message::kInvalidJournalUtf8);
}

std::string WideToUtf8(std::string_view text) {
  return RequireStrictUtf8(text, journal_message::kInvalidPathUtf8);
}

}  // namespace hoistwarden::transactions
