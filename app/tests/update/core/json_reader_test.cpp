/*
 * Defines what the JSON reader accepts and which message each refusal carries. Text goes through
 * readJson, which either returns a value tree or throws UpdateFormatError; formatErrorOf turns
 * both outcomes into text for the tables. The cases cover exact integers, strict grammar,
 * surrogates and UTF-8, duplicate keys and a nesting limit.
 */
#include "update/core/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <limits>

#include "update/core/canonical_json_writer.h"
#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

// Returns the error message, or "<read>" if the text was accepted, so a row expecting an error
// shows plainly that none came. Exceptions of another type pass through and fail the test.
QString formatErrorOf(const QByteArray& text) {
  try {
    readJson(text);
  } catch (const UpdateFormatError& error) {
    return error.message();
  }
  return QStringLiteral("<read>");
}

// Integer means no fraction, no exponent and a value that fits in 64 bits. A number outside those
// rules, even a whole one such as 3.0, becomes a Number.
TEST(JsonReaderTest, IntegersAreExactAndOtherNumbersAreNot) {
  struct Row {
    const char* text;
    JsonValue::Type type;
  };
  const Row rows[] = {
      {"9223372036854775807", JsonValue::Type::Integer},
      {"-9223372036854775808", JsonValue::Type::Integer},
      {"9223372036854775808", JsonValue::Type::Number},
      {"-9223372036854775809", JsonValue::Type::Number},
      {"3.0", JsonValue::Type::Number},
      {"3e0", JsonValue::Type::Number},
      {"3E+2", JsonValue::Type::Number},
      {"-0", JsonValue::Type::Integer},
      {"0", JsonValue::Type::Integer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const JsonValue value = readJson(row.text);
    EXPECT_EQ(value.type(), row.type);
    if (row.type == JsonValue::Type::Number) {
      // A Number keeps its source spelling, so "3E+2" is not turned into 300 and digits beyond 64
      // bits are not lost.
      EXPECT_EQ(value.numberText(), row.text);
    }
  }
  // Going through a double would fail here: 9223372036854775807 has no exact double and rounds up
  // to 9223372036854775808.
  EXPECT_EQ(readJson("9223372036854775807").toInteger(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(readJson("-9223372036854775808").toInteger(), std::numeric_limits<std::int64_t>::min());
}

// Offsets in the messages count from 0: in {"a":1,} the closing brace that follows the comma is at
// 7. Text that stops where more is needed, such as "1.", reports the unexpected end, but a literal
// cut short is reported at its first letter. A duplicate key is refused at any depth shown, not
// resolved in favour of the first or last value.
TEST(JsonReaderTest, RefusesMalformedText) {
  struct Row {
    const char* name;
    QByteArray text;
    QString message;
  };
  const QString at = json_reader_message::kUnexpectedCharacterAt;
  const Row rows[] = {
      {"empty", "", json_reader_message::kUnexpectedEnd},
      {"trailing data", "{} x", at + "3"},
      {"trailing comma in object", R"({"a":1,})", at + "7"},
      {"trailing comma in array", "[1,]", at + "3"},
      {"leading zero", "01", at + "1"},
      {"plus sign", "+1", at + "0"},
      {"fraction without digits", "1.", json_reader_message::kUnexpectedEnd},
      {"exponent without digits", "1e+", json_reader_message::kUnexpectedEnd},
      {"single quotes", "'a'", at + "0"},
      {"unquoted key", "{a:1}", at + "1"},
      {"literal cut short", "tru", at + "0"},
      {"unterminated string", "\"abc", json_reader_message::kUnexpectedEnd},
      {"raw tab in string", "\"a\tb\"", json_reader_message::kControlCharacter},
      {"unknown escape", R"("\x41")", json_reader_message::kInvalidEscape},
      {"short unicode escape", R"("\u12")", json_reader_message::kInvalidEscape},
      {"duplicate key", R"({"a":1,"b":2,"a":3})", json_reader_message::kDuplicateKey + "a"},
      {"nested duplicate key", R"({"o":{"k":1,"k":1}})", json_reader_message::kDuplicateKey + "k"},
      {"lone high surrogate", R"("\ud800")", json_reader_message::kUnpairedSurrogate},
      {"high surrogate then text", R"("\ud800x")", json_reader_message::kUnpairedSurrogate},
      {"two high surrogates", R"("\ud800\ud800")", json_reader_message::kUnpairedSurrogate},
      {"lone low surrogate", R"("\udc00")", json_reader_message::kUnpairedSurrogate},
      {"overlong UTF-8", "\"\xC0\xAF\"", json_reader_message::kInvalidUtf8},
      {"UTF-8 encoded surrogate", "\"\xED\xA0\x80\"", json_reader_message::kInvalidUtf8},
      {"truncated UTF-8", "\"\xC3\"", json_reader_message::kInvalidUtf8},
      {"byte order mark", "\xEF\xBB\xBF{}", at + "0"},
      {"vertical tab as white space", "\v{}", at + "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(formatErrorOf(row.text), row.message);
  }
}

TEST(JsonReaderTest, ReadsStringsWithEscapesAndPairs) {
  const JsonValue value = readJson(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é😀"])");
  // Refers into value, which has to stay alive while the items are used.
  const JsonValue::Array& items = value.toArray();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].toString(), QString::fromUtf16(u"\"\\/\b\f\n\r\t"));
  EXPECT_EQ(items[1].toString(), QString::fromUtf16(u"é\U0001F600"));
  // An escaped surrogate pair and the same character as raw UTF-8 must give the same string.
  EXPECT_EQ(items[2].toString(), items[1].toString());
}

// 64 open levels are accepted and the 65th is refused, for objects just as for arrays.
TEST(JsonReaderTest, RefusesNestingDeeperThan64Levels) {
  EXPECT_NO_THROW(readJson(QByteArray(64, '[') + QByteArray(64, ']')));
  EXPECT_EQ(formatErrorOf(QByteArray(65, '[') + QByteArray(65, ']')), json_reader_message::kTooDeep);
  QByteArray objects;
  for (int depth = 0; depth < 65; ++depth) {
    objects += R"({"a":)";
  }
  // The braces are balanced, so the depth is the only fault in this text.
  EXPECT_EQ(formatErrorOf(objects + "1" + QByteArray(65, '}')), json_reader_message::kTooDeep);
  // A recursive reader without a bound would run out of stack long before the end of this text.
  EXPECT_EQ(formatErrorOf(QByteArray(4 * 1024 * 1024, '[')), json_reader_message::kTooDeep);
}

// Space, tab, carriage return and line feed are skipped between tokens. A null member stays in the
// object as a value and is written back, so it differs from an absent one.
TEST(JsonReaderTest, NullAndWhiteSpace) {
  const JsonValue value = readJson(" \t\r\n{ \"a\" : null , \"b\" : [ true , false ] }\n");
  EXPECT_TRUE(value.toObject().at("a").isNull());
  EXPECT_EQ(writeCanonicalJson(value), R"({"a":null,"b":[true,false]})");
}

}  // namespace
}  // namespace glowmere::update
