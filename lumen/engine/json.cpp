/*
 * Reads JSON text into Value trees and writes them back. Reader descends recursively over the text
 * with one shared position, and writeValue walks the tree the other way. Numbers are kept as text
 * and converted only when an accessor asks, so a 64-bit integer is not rounded through a double.
 * The accessors throw an Error naming the field when the kind is wrong, and readFile and writeFile
 * build on all this to wrap a body with a format name and a version.
 */
#include "engine/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lumen::json {

namespace {

Error wrongKind(std::string_view what, std::string_view kind) {
  return Error(std::string(what) + " must be " + std::string(kind));
}

// Reads one document and is then used up. It holds only a view, so the text must outlive it, while
// the values it returns own their strings.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Value document() {
    Value value = readValue(0);
    skipBlanks();
    // Blanks may follow the value but nothing else: "1 2" fails at byte 2.
    if (position_ != text_.size()) {
      fail("unexpected text after the value");
    }
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  // The message carries the current position, so callers that want to point at an earlier byte
  // must move it back first.
  [[noreturn]] void fail(const std::string& reason) const {
    throw Error("not JSON at byte " + std::to_string(position_) + ": " + reason);
  }

  void skipBlanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }

  // Skips blanks but does not consume the character it returns, so every caller has to advance
  // past it.
  char peek() {
    skipBlanks();
    if (position_ >= text_.size()) {
      fail("unexpected end");
    }
    return text_[position_];
  }

  void expect(char wanted) {
    if (peek() != wanted) {
      fail(std::string("expected '") + wanted + "'");
    }
    ++position_;
  }

  // Looks only at the word itself. For "nullx" it takes null, and the x is then refused by whoever
  // reads next.
  bool consumeWord(std::string_view word) {
    if (text_.substr(position_, word.size()) == word) {
      position_ += word.size();
      return true;
    }
    return false;
  }

  Value readValue(int depth) {
    // Bounds the recursion so that deep input cannot exhaust the call stack. The outermost value
    // has depth 0, so 65 nested empty arrays are read and a 66th level fails.
    if (depth > kMaxDepth) {
      fail("nested too deeply");
    }
    const char first = peek();
    if (first == '{') {
      return readObject(depth);
    }
    if (first == '[') {
      return readArray(depth);
    }
    if (first == '"') {
      return readString();
    }
    if (consumeWord("null")) {
      return Value();
    }
    if (consumeWord("true")) {
      return Value(true);
    }
    if (consumeWord("false")) {
      return Value(false);
    }
    // Whatever starts no other kind of value ends up here, so a stray character is reported by
    // readNumber.
    return readNumber();
  }

  Value readObject(int depth) {
    expect('{');
    Object members;
    if (peek() == '}') {
      ++position_;
      return members;
    }
    while (true) {
      // Also reached after a comma, so a trailing comma as in {"a":1,} is refused.
      if (peek() != '"') {
        fail("expected a member name");
      }
      std::string key = readString();
      expect(':');
      // Members keep their written order and duplicates are kept too; find later returns the first
      // one.
      members.emplace_back(std::move(key), readValue(depth + 1));
      if (peek() == ',') {
        ++position_;
        continue;
      }
      expect('}');
      return members;
    }
  }

  Value readArray(int depth) {
    expect('[');
    Array elements;
    if (peek() == ']') {
      ++position_;
      return elements;
    }
    while (true) {
      // After a trailing comma this meets the closing bracket, which no value starts with, and
      // fails.
      elements.push_back(readValue(depth + 1));
      if (peek() == ',') {
        ++position_;
        continue;
      }
      expect(']');
      return elements;
    }
  }

  Value readNumber() {
    const std::size_t start = position_;
    if (position_ < text_.size() && text_[position_] == '-') {
      ++position_;
    }
    // Takes every character a number could contain and leaves the judgement to from_chars, which
    // must use up the whole token. "1-2" is collected whole but refused, since conversion stops
    // after the 1.
    while (position_ < text_.size() &&
           std::string_view("0123456789.eE+-").find(text_[position_]) != std::string_view::npos) {
      ++position_;
    }
    const std::string_view token = text_.substr(start, position_ - start);
    double ignored = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), ignored);
    // A number beyond the range of a double, such as 1e999, is refused as well.
    if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size()) {
      // Puts the error at the start of the token instead of its end.
      position_ = start;
      fail("unexpected character");
    }
    return Number{std::string(token)};
  }

  unsigned readHex4() {
    if (position_ + 4 > text_.size()) {
      fail("short \\u escape");
    }
    unsigned code = 0;
    const auto result = std::from_chars(text_.data() + position_, text_.data() + position_ + 4, code, 16);
    // Comparing the end pointer demands four hex digits: "00g1" stops at the g and is refused.
    if (result.ptr != text_.data() + position_ + 4) {
      fail("bad \\u escape");
    }
    position_ += 4;
    return code;
  }

  // Writes one to four bytes depending on the size of the code point. 0x20AC takes the third
  // branch and becomes E2 82 AC.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  unsigned readEscapedCodePoint() {
    const unsigned high = readHex4();
    // Only a high surrogate needs a second escape; any other code is complete by itself.
    if (high < 0xD800 || high > 0xDBFF) {
      return high;
    }
    if (!consumeWord("\\u")) {
      fail("lone surrogate");
    }
    const unsigned low = readHex4();
    if (low < 0xDC00 || low > 0xDFFF) {
      fail("lone surrogate");
    }
    // Each half carries ten bits. For D83D and DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  }

  std::string readString() {
    expect('"');
    std::string out;
    while (true) {
      if (position_ >= text_.size()) {
        fail("unterminated string");
      }
      const char c = text_[position_++];
      if (c == '"') {
        return out;
      }
      // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be negative
      // there and be taken for control characters. This also refuses a raw zero byte.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (position_ >= text_.size()) {
        fail("unterminated string");
      }
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // The position is already past the backslash and the u, so two back is where the escape
          // began.
          const std::size_t escape = position_ - 2;
          const unsigned code = readEscapedCodePoint();
          // Text leaves the engine zero-terminated: U+0000 would silently cut it there.
          if (code == 0) {
            throw Error(std::string(kNulInText) + " at byte " + std::to_string(escape));
          }
          appendUtf8(out, code);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

void writeString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          std::array<char, 8> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
          out += escaped.data();
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void writeValue(std::string& out, const Value& value, bool pretty, int indent) {
  // Does nothing in compact form, so one walk serves both layouts. Pretty output indents by two
  // spaces per level.
  const auto newline = [&out, pretty](int level) {
    if (pretty) {
      out += '\n';
      out.append(static_cast<std::size_t>(level) * 2, ' ');
    }
  };
  const auto& data = value.data();
  if (value.isNull()) {
    out += "null";
  } else if (const bool* flag = std::get_if<bool>(&data)) {
    out += *flag ? "true" : "false";
  } else if (const Number* number = std::get_if<Number>(&data)) {
    // Written exactly as it was read or made, so reading and writing again keeps its digits.
    out += number->text;
  } else if (const std::string* text = std::get_if<std::string>(&data)) {
    writeString(out, *text);
  } else if (const auto* array = std::get_if<std::shared_ptr<Array>>(&data)) {
    out += '[';
    for (std::size_t i = 0; i < (*array)->size(); ++i) {
      out += i == 0 ? "" : ",";
      newline(indent + 1);
      writeValue(out, (**array)[i], pretty, indent + 1);
    }
    // Without this check an empty list would be split over two lines instead of staying [].
    if (!(*array)->empty()) {
      newline(indent);
    }
    out += ']';
  } else {
    const Object& object = *std::get<std::shared_ptr<Object>>(data);
    out += '{';
    for (std::size_t i = 0; i < object.size(); ++i) {
      out += i == 0 ? "" : ",";
      newline(indent + 1);
      writeString(out, object[i].first);
      out += pretty ? ": " : ":";
      writeValue(out, object[i].second, pretty, indent + 1);
    }
    if (!object.empty()) {
      newline(indent);
    }
    out += '}';
  }
}

}  // namespace

Value Value::integer(std::int64_t value) {
  return Number{std::to_string(value)};
}

Value Value::real32(float value) {
  if (!std::isfinite(value)) {
    // JSON has no NaN or infinities; they are written as texts and read back by asReal32.
    return std::string(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"));
  }
  std::array<char, 32> buffer{};
  // Without a precision, to_chars gives the shortest text that reads back as the same float, so
  // 0.1f is written as 0.1. The buffer holds any such text, so the result code is not checked.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return Number{std::string(buffer.data(), result.ptr)};
}

bool Value::asBool(std::string_view what) const {
  if (const bool* flag = std::get_if<bool>(&data_)) {
    return *flag;
  }
  throw wrongKind(what, "true or false");
}

const std::string& Value::asString(std::string_view what) const {
  if (const std::string* text = std::get_if<std::string>(&data_)) {
    return *text;
  }
  throw wrongKind(what, "a text");
}

std::int64_t Value::asInteger(std::string_view what) const {
  const Number* number = std::get_if<Number>(&data_);
  std::int64_t value = 0;
  if (number != nullptr) {
    const auto result =
        std::from_chars(number->text.data(), number->text.data() + number->text.size(), value);
    // The whole text must be consumed, so 1.0 and 1e3 are refused although their values are whole.
    // A number outside the signed 64-bit range fails with the same error.
    if (result.ec == std::errc() && result.ptr == number->text.data() + number->text.size()) {
      return value;
    }
  }
  throw wrongKind(what, "an integer");
}

float Value::asReal32(std::string_view what) const {
  if (const Number* number = std::get_if<Number>(&data_)) {
    float value = 0;
    const auto result =
        std::from_chars(number->text.data(), number->text.data() + number->text.size(), value);
    // A number out of a float's range, such as 1e39, falls through to the error at the end instead
    // of turning into infinity.
    if (result.ec == std::errc()) {
      return value;
    }
  }
  if (const std::string* text = std::get_if<std::string>(&data_)) {
    // These three spellings are the ones real32 writes; any other text is refused.
    if (*text == "NaN") {
      return std::nanf("");
    }
    if (*text == "Infinity" || *text == "-Infinity") {
      return text->front() == '-' ? -HUGE_VALF : HUGE_VALF;
    }
  }
  throw wrongKind(what, "a number");
}

const Array& Value::asArray(std::string_view what) const {
  if (const auto* array = std::get_if<std::shared_ptr<Array>>(&data_)) {
    // Refers to the list itself and makes no copy, so it must not be used once the list is gone.
    return **array;
  }
  throw wrongKind(what, "a list");
}

const Object& Value::asObject(std::string_view what) const {
  if (const auto* object = std::get_if<std::shared_ptr<Object>>(&data_)) {
    return **object;
  }
  throw wrongKind(what, "an object");
}

// Scans the members in order, so the cost grows with their number and the first of two equal names
// wins. Null means the member is absent; a value that is not an object throws instead.
const Value* Value::find(std::string_view key) const {
  for (const auto& [name, value] : asObject("the value")) {
    if (name == key) {
      return &value;
    }
  }
  return nullptr;
}

const Value& Value::member(std::string_view key) const {
  const Value* value = find(key);
  // Only an absent member throws here. One written as null is returned, and fails later in the
  // accessor if another kind was needed.
  if (value == nullptr) {
    throw Error("missing member \"" + std::string(key) + "\"");
  }
  return *value;
}

Value parse(std::string_view text) {
  return Reader(text).document();
}

std::string write(const Value& value, bool pretty) {
  std::string out;
  writeValue(out, value, pretty, 0);
  return out;
}

std::string writeFile(const FileForm& form, Value body) {
  // The body goes under a key chosen by the form, after the format and version that readFile
  // checks.
  return write(Object{{"format", form.format},
                      {"version", Value::integer(form.version)},
                      {form.key, std::move(body)}},
               true) +
         "\n";
}

Value readFile(const FileForm& form, std::string_view text) {
  const Value document = parse(text);
  // Checked before the version, so a file of another format is reported as that and not as a wrong
  // version.
  if (document.member("format").asString("format") != form.format) {
    throw Error("format must be \"" + std::string(form.format) + "\"");
  }
  // The version must match exactly, so older and newer files are both refused.
  if (document.member("version").asInteger("version") != form.version) {
    throw Error("version must be " + std::to_string(form.version));
  }
  // Returns the body alone; other members at the top level are ignored.
  return document.member(form.key);
}

}  // namespace lumen::json
