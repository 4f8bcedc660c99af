/*
 * Reads an integer by taking base and sign from the prefix and passing the rest to one digit loop.
 * A second sign or a prefix after a sign is then just a wrong character, so "+-5" and "-0x10" are
 * rejected.
 */
#include "update/core/update_integer.h"

#include <limits>

namespace glowmere::update {

namespace {

// Starting from the base makes an unknown character fail the same test as a digit too large: "a"
// counts 10, which gives -1 in base 10.
int digitValue(char16_t character, int base) {
  int value = base;
  if (character >= u'0' && character <= u'9') {
    value = character - u'0';
  } else if (character >= u'a' && character <= u'f') {
    value = character - u'a' + 10;
  } else if (character >= u'A' && character <= u'F') {
    value = character - u'A' + 10;
  }
  return value < base ? value : -1;
}

// Digits of `base`, negated when `negative`; none, another character or an overflow gives nothing.
std::optional<std::int64_t> readDigits(QStringView digits, int base, bool negative) {
  if (digits.isEmpty()) {
    return std::nullopt;
  }
  // Accumulating towards the sign keeps the most negative value reachable.
  std::int64_t value = 0;
  for (const QChar character : digits) {
    const int digit = digitValue(character.unicode(), base);
    // For "-12" the value runs 0, -1, -12; for "0x1F" it runs 0, 1, 31.
    if (digit < 0 || __builtin_mul_overflow(value, base, &value) ||
        (negative ? __builtin_sub_overflow(value, digit, &value)
                  : __builtin_add_overflow(value, digit, &value))) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> readUpdateInteger(QStringView text) {
  if (text.startsWith(u"0x")) {
    return readDigits(text.sliced(2), 16, false);
  }
  if (text.startsWith(u'-')) {
    return readDigits(text.sliced(1), 10, true);
  }
  if (text.startsWith(u'+')) {
    return readDigits(text.sliced(1), 10, false);
  }
  return readDigits(text, 10, false);
}

}  // namespace glowmere::update
