#include "core/json_canonical_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace hoistwarden {
namespace {

bool NeedsEscape(char byte) {
  return static_cast<unsigned char>(byte) < 0x20 || byte == '"' || byte == '\\';
}

void WriteString(std::string& out, std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  while (!bytes.empty()) {
    // Bytes that need no escape go in as one run.
    const auto plain = std::find_if(bytes.begin(), bytes.end(), NeedsEscape);
    out.append(bytes.begin(), plain);
    bytes.remove_prefix(static_cast<std::size_t>(plain - bytes.begin()));
    if (bytes.empty()) {
      break;
    }
    const char byte = bytes.front();
    bytes.remove_prefix(1);
    switch (byte) {
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      default: {
        const auto code = static_cast<unsigned char>(byte);
        out.append("\\u00");
        out.push_back(kHexDigits[code >> 4]);
        out.push_back(kHexDigits[code & 0x0F]);
      }
    }
  }
  out.push_back('"');
}

void WriteInteger(std::string& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void WriteValue(std::string& out, const JsonValue& value) {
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
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : AsJsonArray(value)) {
        if (!first) out.push_back(',');
        first = false;
        WriteValue(out, item);
      }
      out.push_back(']');
      break;
    }
    case JsonValueKind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : AsJsonObject(value)) {
        if (!first) out.push_back(',');
        first = false;
        WriteString(out, key);
        out.push_back(':');
        WriteValue(out, member);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string SerializeCanonicalJson(const JsonValue& value) {
  std::string out;
  WriteValue(out, value);
  return out;
}

}  // namespace hoistwarden
