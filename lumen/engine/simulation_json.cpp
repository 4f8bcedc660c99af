/*
 * Turns the text of a simulation file into a tree of JsonValue and gives typed reads of that tree.
 * JsonValue::parse runs a recursive-descent Parser, whose methods share one position in the text
 * and move it on as they consume characters. Syntax errors are thrown as SimulationError with the
 * offset reached. The typed accessors check which kind the variant holds and throw the same error
 * type, naming the value in the caller's own words, so a caller handles one type for both stages.
 */
#include "engine/simulation_json.h"

#include <cmath>
#include <cstdlib>

namespace lumen {

namespace {

// One Parser reads one document: pos_ starts at 0, moves forward and stays at or below
// text_.size(), which keeps the substr calls valid. The text is viewed, not copied, so it must
// outlive the Parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parseValue(0);
    skipSpace();
    if (pos_ != text_.size()) {
      fail("unexpected text after the value");
    }
    return value;
  }

 private:
  // Deep nesting is refused rather than risking the stack.
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void fail(const std::string& what) const {
    throw SimulationError("simulation file: " + what + " at offset " + std::to_string(pos_));
  }

  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool consume(std::string_view word) {
    // substr stops at the end of the text, so a word longer than the rest compares unequal instead
    // of reading past it.
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  JsonValue parseValue(int depth) {
    // The outermost value has depth 0 and each list or object adds 1, so a value at depth 64 is
    // still read and one at 65 is refused.
    if (depth > kMaxDepth) {
      fail("nesting too deep");
    }
    skipSpace();
    if (pos_ >= text_.size()) {
      fail("unexpected end");
    }
    const char c = text_[pos_];
    if (c == '{') {
      return parseObject(depth);
    }
    if (c == '[') {
      return parseArray(depth);
    }
    if (c == '"') {
      return JsonValue(parseString());
    }
    if (consume("true")) {
      return JsonValue(true);
    }
    if (consume("false")) {
      return JsonValue(false);
    }
    if (consume("null")) {
      return JsonValue();
    }
    return JsonValue(parseNumber());
  }

  JsonValue parseObject(int depth) {
    ++pos_;
    JsonObject object;
    skipSpace();
    if (consume("}")) {
      return JsonValue(std::move(object));
    }
    while (true) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') {
        fail("expected a member name");
      }
      std::string name = parseString();
      skipSpace();
      if (!consume(":")) {
        fail("expected ':'");
      }
      // A repeated name keeps its last value: {"a":1,"a":2} gives a = 2.
      object.insert_or_assign(std::move(name), parseValue(depth + 1));
      skipSpace();
      if (consume("}")) {
        return JsonValue(std::move(object));
      }
      if (!consume(",")) {
        fail("expected ',' or '}'");
      }
    }
  }

  JsonValue parseArray(int depth) {
    ++pos_;
    JsonArray array;
    skipSpace();
    if (consume("]")) {
      return JsonValue(std::move(array));
    }
    while (true) {
      array.push_back(parseValue(depth + 1));
      skipSpace();
      if (consume("]")) {
        return JsonValue(std::move(array));
      }
      if (!consume(",")) {
        fail("expected ',' or ']'");
      }
    }
  }

  std::string parseString() {
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        return out;
      }
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in a text");
      }
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last character leaves the loop and ends as unterminated text.
      if (pos_ >= text_.size()) {
        break;
      }
      const char escape = text_[pos_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out.push_back(escape);
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u':
          appendUtf8(parseHex4(), out);
          break;
        default:
          fail("unknown escape");
      }
    }
    fail("unterminated text");
  }

  unsigned parseHex4() {
    if (pos_ + 4 > text_.size()) {
      fail("short \\u escape");
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      // Moves the earlier digits up four bits to make room for the next: 00E9 runs through 0, 0,
      // 14 and 233.
      value <<= 4U;
      if (h >= '0' && h <= '9') {
        value |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        value |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        value |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return value;
  }

  // Code units of the basic plane only; the simulation's names need no more.
  void appendUtf8(unsigned code, std::string& out) {
    // Half of a surrogate pair has no valid UTF-8 form, so an escaped pair is refused at its first
    // half.
    if (code >= 0xD800 && code <= 0xDFFF) {
      fail("surrogate in \\u escape");
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      // Three bytes carry 4, 6 and 6 bits of the code: 20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  double parseNumber() {
    const std::size_t start = pos_;
    // Gathers a run of number characters without checking their order. strtod judges the run
    // below: "1-2" fails because it stops after the 1.
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (start == pos_) {
      fail("unexpected character");
    }
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // "1e999" overflows to infinity, which isfinite refuses.
    if (end != digits.c_str() + digits.size() || !std::isfinite(value)) {
      fail("bad number");
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

[[noreturn]] void wrongKind(std::string_view what, const char* kind) {
  throw SimulationError("simulation file: " + std::string(what) + " must be " + kind);
}

}  // namespace

JsonValue JsonValue::parse(std::string_view text) {
  return Parser(text).document();
}

bool JsonValue::has(std::string_view member) const {
  // False for a value that is no object, true for a member present as null, which operator[] alone
  // cannot tell from a missing one.
  const auto* object = std::get_if<JsonObject>(&data_);
  return object != nullptr && object->find(member) != object->end();
}

const JsonValue& JsonValue::operator[](std::string_view member) const {
  // One shared null is returned by reference, so lookups can be chained through missing members,
  // as in v["a"]["b"], and still end in null.
  static const JsonValue kNull;
  const auto* object = std::get_if<JsonObject>(&data_);
  if (object == nullptr) {
    return kNull;
  }
  const auto found = object->find(member);
  return found == object->end() ? kNull : found->second;
}

const JsonArray& JsonValue::array(std::string_view what) const {
  const auto* value = std::get_if<JsonArray>(&data_);
  if (value == nullptr) {
    wrongKind(what, "a list");
  }
  return *value;
}

const std::string& JsonValue::text(std::string_view what) const {
  const auto* value = std::get_if<std::string>(&data_);
  if (value == nullptr) {
    wrongKind(what, "a text");
  }
  return *value;
}

bool JsonValue::boolean(std::string_view what) const {
  const auto* value = std::get_if<bool>(&data_);
  if (value == nullptr) {
    wrongKind(what, "true or false");
  }
  return *value;
}

double JsonValue::number(std::string_view what) const {
  const auto* value = std::get_if<double>(&data_);
  if (value == nullptr) {
    wrongKind(what, "a number");
  }
  return *value;
}

std::int64_t JsonValue::integer(std::string_view what, std::int64_t low, std::int64_t high) const {
  const double value = number(what);
  // The range is checked before the cast because converting a double that the target type cannot
  // hold is undefined. With limits 0 and 255, 2.5 and 256 are refused while 2.0 gives 2.
  if (value != std::floor(value) || value < static_cast<double>(low) || value > static_cast<double>(high)) {
    throw SimulationError("simulation file: " + std::string(what) + " must be a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace lumen
