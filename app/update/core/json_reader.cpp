/*
 * Turns UTF-8 bytes into a JsonValue tree: the whole input is first checked for well-formed UTF-8,
 * then parsed by recursive descent. The parser moves one cursor, at_, through a view of the
 * caller's bytes, so those must stay alive during the call. A read method for a value starts with
 * the cursor on its first byte and leaves it just past the last. Malformed input ends the parse
 * with an UpdateFormatError and no partial value. The UTF-8 check has to come first, since strings
 * are later converted with a function that replaces bad sequences instead of reporting them.
 */
#include "update/core/json_reader.h"

#include <QByteArray>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>

#include "update/core/update_error.h"

namespace glowmere::update {

// The lead byte fixes the number of continuation bytes and the range of the first one; later ones
// may be 80 to BF. After E0 the first must be at least A0, so E0 80 80, an overlong zero, is
// refused; after ED it stops at 9F, so ED A0 80, the surrogate U+D800, is refused. Empty input
// counts as valid.
bool isStrictUtf8(QByteArrayView bytes) {
  qsizetype at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      // Reached for a continuation byte without a lead, for C0 and C1, which could only start
      // overlong forms, and for F5 to FF, which would exceed U+10FFFF.
      return false;
    }
    // A sequence cut off by the end is refused here, which keeps the indexing below in bounds:
    // with 2 bytes left and 2 continuation bytes due, 2 <= 2 fails.
    if (bytes.size() - at <= continuation) {
      return false;
    }
    for (int i = 1; i <= continuation; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[at + i]);
      if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
        return false;
      }
    }
    at += continuation + 1;
  }
  return true;
}

namespace {

int hexValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

bool isDigit(char character) {
  return character >= '0' && character <= '9';
}

// Recursive descent; the depth bound keeps the recursion shallow whatever the input.
class JsonReader {
 public:
  explicit JsonReader(QByteArrayView text) : text_(text) {}

  JsonValue readDocument() {
    skipWhiteSpace();
    JsonValue value = readValue(0);
    skipWhiteSpace();
    // Whatever follows the one value is an error: "1 2" is refused at offset 2.
    if (at_ != text_.size()) {
      failUnexpected();
    }
    return value;
  }

 private:
  // The cursor alone selects the message and the offset, so callers must still have at_ on the
  // offending byte. The offset counts bytes from zero, not characters.
  [[noreturn]] void failUnexpected() const {
    if (at_ >= text_.size()) {
      throw UpdateFormatError(json_reader_message::kUnexpectedEnd);
    }
    throw UpdateFormatError(json_reader_message::kUnexpectedCharacterAt + QString::number(at_));
  }

  // Running out of input throws here, so callers can compare the result without a bounds check of
  // their own.
  char peek() const {
    if (at_ >= text_.size()) {
      failUnexpected();
    }
    return text_[at_];
  }

  void expect(char character) {
    if (peek() != character) {
      failUnexpected();
    }
    ++at_;
  }

  void skipWhiteSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // The length is compared first because sliced() requires a range inside the text. On a mismatch
  // the cursor stays on the word's first byte. A longer word such as "truex" passes here and fails
  // in the caller, at the x.
  void expectWord(QByteArrayView word) {
    if (text_.size() - at_ < word.size() || text_.sliced(at_, word.size()) != word) {
      failUnexpected();
    }
    at_ += word.size();
  }

  // `depth` is the number of containers already open; only arrays and objects raise it.
  JsonValue readValue(int depth) {
    switch (peek()) {
      case '{':
        return readObject(depth + 1);
      case '[':
        return readArray(depth + 1);
      case '"':
        return JsonValue::string(readString());
      case 't':
        expectWord("true");
        return JsonValue::boolean(true);
      case 'f':
        expectWord("false");
        return JsonValue::boolean(false);
      case 'n':
        expectWord("null");
        return JsonValue();
      default:
        // Any other first byte lands here too; skipDigits then rejects an "x" at the same offset.
        return readNumber();
    }
  }

  // The outermost container has depth 1, so 64 nested levels pass and the 65th throws, before any
  // of its content is read.
  void enter(int depth) const {
    if (depth > kMaxJsonNesting) {
      throw UpdateFormatError(json_reader_message::kTooDeep);
    }
  }

  JsonValue readObject(int depth) {
    enter(depth);
    ++at_;
    JsonValue::Object members;
    skipWhiteSpace();
    // The empty object is handled ahead of the loop, because inside it a key is mandatory:
    // {"a":1,} fails at the closing brace.
    if (peek() == '}') {
      ++at_;
      return JsonValue::object(std::move(members));
    }
    while (true) {
      skipWhiteSpace();
      if (peek() != '"') {
        failUnexpected();
      }
      QString key = readString();
      skipWhiteSpace();
      expect(':');
      skipWhiteSpace();
      JsonValue value = readValue(depth);
      if (members.contains(key)) {
        throw UpdateFormatError(json_reader_message::kDuplicateKey + key);
      }
      members.emplace(std::move(key), std::move(value));
      skipWhiteSpace();
      if (peek() == '}') {
        ++at_;
        return JsonValue::object(std::move(members));
      }
      expect(',');
    }
  }

  JsonValue readArray(int depth) {
    enter(depth);
    ++at_;
    JsonValue::Array items;
    skipWhiteSpace();
    if (peek() == ']') {
      ++at_;
      return JsonValue::array(std::move(items));
    }
    while (true) {
      skipWhiteSpace();
      // After a comma a value is mandatory, so [1,] fails at the bracket.
      items.push_back(readValue(depth));
      skipWhiteSpace();
      if (peek() == ']') {
        ++at_;
        return JsonValue::array(std::move(items));
      }
      expect(',');
    }
  }

  char16_t readHexQuad() {
    if (text_.size() - at_ < 4) {
      throw UpdateFormatError(json_reader_message::kInvalidEscape);
    }
    char16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      // Each digit shifts the unit by four bits: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233,
      // U+00E9.
      const int digit = hexValue(text_[at_++]);
      if (digit < 0) {
        throw UpdateFormatError(json_reader_message::kInvalidEscape);
      }
      unit = static_cast<char16_t>(unit * 16 + digit);
    }
    return unit;
  }

  // The text after a backslash and "u": one code unit, or a high and low surrogate pair.
  void appendUnicodeEscape(QString& out) {
    const char16_t unit = readHexQuad();
    if (QChar::isLowSurrogate(unit)) {
      throw UpdateFormatError(json_reader_message::kUnpairedSurrogate);
    }
    if (!QChar::isHighSurrogate(unit)) {
      out.append(QChar(unit));
      return;
    }
    if (text_.size() - at_ < 2 || text_[at_] != '\\' || text_[at_ + 1] != 'u') {
      throw UpdateFormatError(json_reader_message::kUnpairedSurrogate);
    }
    at_ += 2;
    const char16_t low = readHexQuad();
    if (!QChar::isLowSurrogate(low)) {
      throw UpdateFormatError(json_reader_message::kUnpairedSurrogate);
    }
    out.append(QChar(unit));
    out.append(QChar(low));
  }

  // Plain bytes are gathered into runs and converted together; runStart marks the first byte not
  // yet copied. A run ends only at a quote or backslash, both ASCII, so no multi-byte character is
  // split.
  QString readString() {
    ++at_;
    QString out;
    qsizetype runStart = at_;
    const auto flushRun = [&] { out.append(QString::fromUtf8(text_.sliced(runStart, at_ - runStart))); };
    while (true) {
      const char character = peek();
      if (character == '"') {
        flushRun();
        ++at_;
        return out;
      }
      // Where char is signed, bytes from 0x80 up are negative; without the cast they would be
      // taken for control characters.
      if (static_cast<unsigned char>(character) < 0x20) {
        throw UpdateFormatError(json_reader_message::kControlCharacter);
      }
      if (character != '\\') {
        ++at_;
        continue;
      }
      // Must run before the cursor moves: it puts the text ahead of the escape into `out` first
      // and keeps the backslash out of the run.
      flushRun();
      ++at_;
      const char escaped = peek();
      ++at_;
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          out.append(QLatin1Char(escaped));
          break;
        case 'b':
          out.append(QLatin1Char('\b'));
          break;
        case 'f':
          out.append(QLatin1Char('\f'));
          break;
        case 'n':
          out.append(QLatin1Char('\n'));
          break;
        case 'r':
          out.append(QLatin1Char('\r'));
          break;
        case 't':
          out.append(QLatin1Char('\t'));
          break;
        case 'u':
          appendUnicodeEscape(out);
          break;
        default:
          throw UpdateFormatError(json_reader_message::kInvalidEscape);
      }
      runStart = at_;
    }
  }

  // Demands at least one digit, which is what refuses "1.", "1e+" and a lone "-".
  void skipDigits() {
    if (at_ >= text_.size() || !isDigit(text_[at_])) {
      failUnexpected();
    }
    while (at_ < text_.size() && isDigit(text_[at_])) {
      ++at_;
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer only without fraction and exponent
  // and within 64 bits.
  JsonValue readNumber() {
    const qsizetype start = at_;
    if (peek() == '-') {
      ++at_;
    }
    // A leading zero stands alone: in "01" the number ends after the 0 and the caller then rejects
    // the 1.
    if (peek() == '0') {
      ++at_;
    } else {
      skipDigits();
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      skipDigits();
      integral = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
      }
      skipDigits();
      integral = false;
    }
    const QByteArrayView lexeme = text_.sliced(start, at_ - start);
    if (integral) {
      std::int64_t value = 0;
      // An integer beyond 64 bits, such as 9223372036854775808, sets `error` and falls through to
      // be kept as number text. "-0" parses as the integer 0.
      const auto [end, error] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
      if (error == std::errc() && end == lexeme.data() + lexeme.size()) {
        return JsonValue::integer(value);
      }
    }
    return JsonValue::number(QString::fromLatin1(lexeme));
  }

  QByteArrayView text_;
  qsizetype at_ = 0;
};

}  // namespace

// Empty input passes the UTF-8 check and then fails in the reader as an unexpected end.
JsonValue readJson(QByteArrayView utf8) {
  if (!isStrictUtf8(utf8)) {
    throw UpdateFormatError(json_reader_message::kInvalidUtf8);
  }
  return JsonReader(utf8).readDocument();
}

}  // namespace glowmere::update
