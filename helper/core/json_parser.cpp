#include "core/json_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "core/json_error.h"
#include "core/json_string_bytes.h"
#include "core/text_validators.h"

namespace hoistwarden {
namespace {

bool IsJsonWhiteSpace(char byte) {
  // Vertical tab and form feed count; bytes from 80 on never do.
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

bool IsDecimalDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

void AppendUtf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Recursive descent over the text; the depth counter bounds the recursion.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  JsonValue ParseDocument() {
    SkipWhiteSpace();
    JsonValue value = ParseValue();
    SkipWhiteSpace();
    if (!AtEnd()) throw JsonError(json_message::kTrailingData);
    return value;
  }

 private:
  bool AtEnd() const { return position_ >= text_.size(); }
  char Peek() const { return text_[position_]; }
  bool PeekIs(char byte) const { return !AtEnd() && Peek() == byte; }

  void SkipWhiteSpace() {
    while (!AtEnd() && IsJsonWhiteSpace(Peek())) ++position_;
  }

  JsonValue ParseValue() {
    if (AtEnd()) throw JsonError(json_message::kUnexpectedEnd);
    switch (Peek()) {
      case '"':
        return MakeJsonString(ParseString());
      case '[':
        return ParseArray();
      case '{':
        return ParseObject();
      case 't':
        ParseLiteral("true");
        return MakeJsonBool(true);
      case 'f':
        ParseLiteral("false");
        return MakeJsonBool(false);
      case 'n':
        ParseLiteral("null");
        return JsonValue();
      default:
        return MakeJsonInteger(ParseInteger());
    }
  }

  void ParseLiteral(std::string_view literal) {
    if (text_.substr(position_, literal.size()) != literal) throw JsonError(json_message::kInvalidLiteral);
    position_ += literal.size();
  }

  // Takes the opening bracket one level deeper; true when `close` follows at once (an empty container).
  bool OpenContainer(char close) {
    if (++depth_ > kMaxJsonNestingDepth) throw JsonError(json_message::kNestingTooDeep);
    ++position_;
    SkipWhiteSpace();
    if (!PeekIs(close)) return false;
    CloseContainer();
    return true;
  }

  void CloseContainer() {
    ++position_;
    --depth_;
  }

  // After an item: true when `close` ends the container, false when a comma announces the next item.
  bool EndsContainer(char close) {
    SkipWhiteSpace();
    if (PeekIs(close)) {
      CloseContainer();
      return true;
    }
    if (!PeekIs(',')) throw JsonError(json_message::kExpectedComma);
    ++position_;
    return false;
  }

  JsonValue ParseObject() {
    JsonObject members;
    if (!OpenContainer('}')) {
      do {
        SkipWhiteSpace();
        if (!PeekIs('"')) throw JsonError(json_message::kKeysMustBeStrings);
        std::string key = ParseString();
        SkipWhiteSpace();
        if (!PeekIs(':')) throw JsonError(json_message::kExpectedColon);
        ++position_;
        SkipWhiteSpace();
        JsonValue value = ParseValue();
        // Canonical texts list their keys in ascending order: the end is the place to try first.
        const std::size_t count = members.size();
        const auto where = members.emplace_hint(members.end(), std::move(key), std::move(value));
        if (members.size() == count) {
          throw JsonError(std::string(json_message::kDuplicateKeyPrefix).append(where->first));
        }
      } while (!EndsContainer('}'));
    }
    return MakeJsonObject(std::move(members));
  }

  JsonValue ParseArray() {
    JsonArray items;
    if (!OpenContainer(']')) {
      do {
        SkipWhiteSpace();
        items.push_back(ParseValue());
      } while (!EndsContainer(']'));
    }
    return MakeJsonArray(std::move(items));
  }

  // The bytes from `start` to the next quote no backslash escapes, or to the end: no string decodes to
  // more bytes than it takes in the text.
  std::size_t RawStringLength(std::size_t start) const {
    std::size_t index = start;
    while (index < text_.size() && text_[index] != '"') {
      index += text_[index] == '\\' ? 2 : 1;
    }
    return std::min(index, text_.size()) - start;
  }

  std::string ParseString() {
    ++position_;
    std::string out;
    bool reserved = false;
    while (true) {
      // Bytes that need no decoding go in as one run.
      const auto plain =
          std::find_if(text_.begin() + static_cast<std::ptrdiff_t>(position_), text_.end(),
                       [](char byte) { return IsJsonStringSpecialByte(static_cast<unsigned char>(byte)); });
      const auto runEnd = static_cast<std::size_t>(plain - text_.begin());
      out.append(text_.substr(position_, runEnd - position_));
      position_ = runEnd;
      if (AtEnd()) throw JsonError(json_message::kUnterminatedString);
      const char byte = text_[position_++];
      if (byte == '"') return out;
      if (byte != '\\') throw JsonError(json_message::kUnescapedControlByte);
      // A string with escapes grows piece by piece: room for the rest of it is taken once.
      if (!reserved) {
        out.reserve(out.size() + RawStringLength(position_ - 1));
        reserved = true;
      }
      if (AtEnd()) throw JsonError(json_message::kIncompleteEscape);
      switch (text_[position_++]) {
        case '"':
          out.push_back('"');
          break;
        case '/':
          out.push_back('/');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          AppendUtf8(out, ParseUnicodeEscape());
          break;
        default:
          throw JsonError(json_message::kUnsupportedEscape);
      }
    }
  }

  // The code point of a \u escape whose backslash and u are already taken, a surrogate pair included.
  std::uint32_t ParseUnicodeEscape() {
    const std::uint32_t unit = ParseHexQuad();
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw JsonError(json_message::kInvalidSurrogatePair);
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (text_.substr(position_, 2) != "\\u") throw JsonError(json_message::kInvalidSurrogatePair);
    position_ += 2;
    const std::uint32_t low = ParseHexQuad();
    if (low < 0xDC00 || low > 0xDFFF) throw JsonError(json_message::kInvalidSurrogatePair);
    return (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
  }

  std::uint32_t ParseHexQuad() {
    if (text_.size() - position_ < 4) throw JsonError(json_message::kIncompleteUnicodeEscape);
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = core::HexDigitValue(text_[position_++], core::HexLetters::eitherCase);
      if (digit < 0) throw JsonError(json_message::kInvalidUnicodeEscape);
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
  }

  std::int64_t ParseInteger() {
    const std::size_t start = position_;
    if (PeekIs('-')) {
      ++position_;
      if (AtEnd()) throw JsonError(json_message::kInvalidNumber);
    }
    if (PeekIs('0')) {
      ++position_;
    } else {
      if (!IsDecimalDigit(Peek())) throw JsonError(json_message::kInvalidValue);
      while (!AtEnd() && IsDecimalDigit(Peek())) ++position_;
    }
    if (PeekIs('.') || PeekIs('e') || PeekIs('E')) throw JsonError(json_message::kIntegersOnly);
    std::int64_t value = 0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + position_;
    // The taken text is a sign and digits, so the conversion can only succeed or overflow.
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
      throw JsonError(json_message::kIntegerOutOfRange);
    }
    return value;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text) {
  return JsonParser(text).ParseDocument();
}

}  // namespace hoistwarden
