#pragma once

#include <QByteArrayView>
#include <QString>

#include "update/core/json_value.h"

namespace glowmere::update {

// Deepest nesting of arrays and objects the reader accepts; deeper text is refused before the
// recursion could exhaust the stack.
inline constexpr int kMaxJsonNesting = 64;

// Messages of the reader's format errors; those ending in a blank are followed by the byte offset
// or the key concerned.
namespace json_reader_message {
inline const QString kInvalidUtf8 = QStringLiteral("JSON text is not valid UTF-8.");
inline const QString kUnexpectedEnd = QStringLiteral("Unexpected end of JSON input.");
inline const QString kUnexpectedCharacterAt = QStringLiteral("Unexpected character in JSON at offset ");
inline const QString kTooDeep = QStringLiteral("JSON nesting is deeper than 64 levels.");
inline const QString kDuplicateKey = QStringLiteral("Duplicate JSON object key: ");
inline const QString kControlCharacter = QStringLiteral("Unescaped control character in JSON string.");
inline const QString kInvalidEscape = QStringLiteral("Invalid escape in JSON string.");
inline const QString kUnpairedSurrogate = QStringLiteral("Unpaired surrogate escape in JSON string.");
}  // namespace json_reader_message

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool isStrictUtf8(QByteArrayView bytes);

// Reads one JSON value from UTF-8 bytes (white space around it allowed, nothing else). Fails with
// a format error: malformed text, bytes that are not UTF-8, a repeated key in one object, an escaped
// surrogate without its partner, or nesting deeper than kMaxJsonNesting.
JsonValue readJson(QByteArrayView utf8);

}  // namespace glowmere::update
