#include "core/json_canonical_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/json_string_bytes.h"

namespace hoistwarden {
namespace {

// The escape of a byte that needs one; `unicode` holds a \u00xx escape.
std::string_view EscapeOf(unsigned char byte, char (&unicode)[6]) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  switch (byte) {
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      unicode[0] = '\\';
      unicode[1] = 'u';
      unicode[2] = '0';
      unicode[3] = '0';
      unicode[4] = kHexDigits[byte >> 4];
      unicode[5] = kHexDigits[byte & 0x0F];
      return {unicode, sizeof unicode};
  }
}

// Collects the canonical bytes.
class AppendingJsonOutput {
 public:
  explicit AppendingJsonOutput(std::string& out) : out_(out) {}
  void put(char byte) { out_.push_back(byte); }
  void append(std::string_view bytes) { out_.append(bytes); }
  // The bytes of a string between its quotes: measured first, then written in place, so a string
  // with many escapes costs one resize instead of an append per escape.
  void escaped(std::string_view bytes) {
    char unicode[6];
    std::size_t length = 0;
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      length += IsJsonStringSpecialByte(code) ? EscapeOf(code, unicode).size() : 1;
    }
    const std::size_t start = out_.size();
    out_.resize(start + length);
    char* next = out_.data() + start;
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      if (IsJsonStringSpecialByte(code)) {
        const std::string_view escape = EscapeOf(code, unicode);
        next = std::copy(escape.begin(), escape.end(), next);
      } else {
        *next++ = byte;
      }
    }
  }

 private:
  std::string& out_;
};

// Compares the canonical bytes, as they come, with an expected text; after a difference it only
// remembers that there was one.
class ComparingJsonOutput {
 public:
  explicit ComparingJsonOutput(std::string_view expected) : rest_(expected) {}
  void put(char byte) {
    if (same_ && !rest_.empty() && rest_.front() == byte) {
      rest_.remove_prefix(1);
    } else {
      same_ = false;
    }
  }
  // Most pieces are a few bytes long: a plain loop compares them faster than a call to memcmp.
  void append(std::string_view bytes) {
    if (!same_ || bytes.size() > rest_.size()) {
      same_ = false;
      return;
    }
    for (std::size_t index = 0; index < bytes.size(); ++index) {
      if (rest_[index] != bytes[index]) {
        same_ = false;
        return;
      }
    }
    rest_.remove_prefix(bytes.size());
  }
  // The bytes of a string between its quotes, each compared as it is escaped.
  void escaped(std::string_view bytes) {
    if (!same_) {
      return;
    }
    const char* expected = rest_.data();
    const char* const end = expected + rest_.size();
    char unicode[6];
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      if (!IsJsonStringSpecialByte(code)) {
        if (expected == end || *expected != byte) {
          same_ = false;
          return;
        }
        ++expected;
        continue;
      }
      const std::string_view escape = EscapeOf(code, unicode);
      if (static_cast<std::size_t>(end - expected) < escape.size() ||
          !std::equal(escape.begin(), escape.end(), expected)) {
        same_ = false;
        return;
      }
      expected += escape.size();
    }
    rest_.remove_prefix(static_cast<std::size_t>(expected - rest_.data()));
  }
  bool matchedWhole() const { return same_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool same_ = true;
};

template <typename Output>
void WriteString(Output& out, std::string_view bytes) {
  out.put('"');
  out.escaped(bytes);
  out.put('"');
}

template <typename Output>
void WriteInteger(Output& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

template <typename Output>
void WriteValue(Output& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValueKind::kNull:
      out.append("null");
      break;
    case JsonValueKind::kBool:
      out.append(AsJsonBool(value) ? "true" : "false");
      break;
    case JsonValueKind::kInteger:
      WriteInteger(out, AsJsonInteger(value));
      break;
    case JsonValueKind::kString:
      WriteString(out, AsJsonString(value));
      break;
    case JsonValueKind::kArray: {
      out.put('[');
      bool first = true;
      for (const JsonValue& item : AsJsonArray(value)) {
        if (!first) out.put(',');
        first = false;
        WriteValue(out, item);
      }
      out.put(']');
      break;
    }
    case JsonValueKind::kObject: {
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : AsJsonObject(value)) {
        if (!first) out.put(',');
        first = false;
        WriteString(out, key);
        out.put(':');
        WriteValue(out, member);
      }
      out.put('}');
      break;
    }
  }
}

}  // namespace

std::string SerializeCanonicalJson(const JsonValue& value) {
  std::string text;
  AppendingJsonOutput out(text);
  WriteValue(out, value);
  return text;
}

bool IsCanonicalJsonOf(const JsonValue& value, std::string_view text) {
  ComparingJsonOutput out(text);
  WriteValue(out, value);
  return out.matchedWhole();
}

}  // namespace hoistwarden
