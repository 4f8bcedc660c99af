/*
 * Turns a JSON value into one compact byte sequence that can be hashed or compared. appendValue
 * walks the value recursively and appends to a single shared buffer, so nesting depth becomes
 * recursion depth. String values and object keys both go through appendString, which chooses
 * between an escape and plain UTF-8 for each UTF-16 unit.
 */
#include "update/core/canonical_json_writer.h"

#include <QString>

#include "update/core/sha256_hasher.h"

namespace glowmere::update {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray& out, char16_t unit) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.append(kHexDigits[(unit >> shift) & 0xF]);
  }
}

// The first byte's high bits tell the sequence length, and each later byte carries six bits under
// 0x80. U+20AC takes the three-byte branch and becomes E2 82 AC. The code point must not be a
// surrogate; appendString filters those out.
void appendUtf8(QByteArray& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.append(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.append(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.append(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.append(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

void appendString(QByteArray& out, const QString& text) {
  out.append('"');
  const qsizetype size = text.size();
  for (qsizetype at = 0; at < size; ++at) {
    const char16_t unit = text.at(at).unicode();
    switch (unit) {
      case u'"':
        out.append("\\\"");
        // This continues the for loop, not the switch, so the code after the switch sees only
        // units without a short escape.
        continue;
      case u'\\':
        out.append("\\\\");
        continue;
      case u'\b':
        out.append("\\b");
        continue;
      case u'\t':
        out.append("\\t");
        continue;
      case u'\n':
        out.append("\\n");
        continue;
      case u'\f':
        out.append("\\f");
        continue;
      case u'\r':
        out.append("\\r");
        continue;
      default:
        break;
    }
    if (unit < 0x20) {
      appendUnicodeEscape(out, unit);
    } else if (QChar::isHighSurrogate(unit) && at + 1 < size && text.at(at + 1).isLowSurrogate()) {
      // A full pair becomes one code point: D83D DE00 gives U+1F600, written as F0 9F 98 80. The
      // extra step then skips the low half, which would otherwise be escaped as a lone surrogate.
      appendUtf8(out, QChar::surrogateToUcs4(unit, text.at(at + 1).unicode()));
      ++at;
    } else if (QChar::isSurrogate(unit)) {
      appendUnicodeEscape(out, unit);
    } else {
      appendUtf8(out, unit);
    }
  }
  out.append('"');
}

// With keys delivered in sorted order, {"b": [1, null], "a": true} comes out as
// {"a":true,"b":[1,null]}.
void appendValue(QByteArray& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::Type::Null:
      out.append("null");
      return;
    case JsonValue::Type::Bool:
      out.append(value.toBool() ? "true" : "false");
      return;
    case JsonValue::Type::Integer:
      out.append(QByteArray::number(static_cast<qlonglong>(value.toInteger())));
      return;
    case JsonValue::Type::Number:
      // Uses the number's own text instead of formatting a double, so no rounding or change of
      // notation is introduced here.
      out.append(value.numberText().toLatin1());
      return;
    case JsonValue::Type::String:
      appendString(out, value.toString());
      return;
    case JsonValue::Type::Array: {
      out.append('[');
      bool first = true;
      for (const JsonValue& item : value.toArray()) {
        // The comma goes before each item except the first, so an empty array gives [] and no
        // trailing comma appears.
        if (!first) {
          out.append(',');
        }
        first = false;
        appendValue(out, item);
      }
      out.append(']');
      return;
    }
    case JsonValue::Type::Object: {
      out.append('{');
      bool first = true;
      // The object's own order is the UTF-16 order of its keys.
      for (const auto& [key, member] : value.toObject()) {
        if (!first) {
          out.append(',');
        }
        first = false;
        appendString(out, key);
        out.append(':');
        appendValue(out, member);
      }
      out.append('}');
      return;
    }
  }
}

}  // namespace

QByteArray writeCanonicalJson(const JsonValue& value) {
  QByteArray out;
  appendValue(out, value);
  return out;
}

QString canonicalJsonSha256(const JsonValue& value) {
  return Sha256Hasher::hexOf(writeCanonicalJson(value));
}

}  // namespace glowmere::update
