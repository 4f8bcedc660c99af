/*
 * Fixes the exact bytes of canonical JSON: keys in sorted order, a set list of escapes and no
 * white space between tokens. Expected results are written out byte for byte, so a change that
 * still yields equivalent JSON fails as well.
 */
#include "update/core/canonical_json_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "update/core/json_reader.h"

namespace glowmere::update {
namespace {

// Only keys are sorted; array items keep their places. By first code unit the outer keys run 0x42,
// 0x61, 0x62, 0xE9, 0xD800, 0xFFFD.
TEST(CanonicalJsonWriterTest, SortsKeysByUtf16CodeUnitsAtEveryDepth) {
  // U+10000 is written with a surrogate pair (0xD800 ...), which sorts before U+FFFD; a code point
  // order would put it last.
  const JsonValue value =
      readJson(R"({"b":{"z":1,"a":[{"y":true,"x":false}]},"a":"","B":0,"\uFFFD":1,"𐀀":2,"é":3})");
  EXPECT_EQ(writeCanonicalJson(value),
            QByteArray(R"({"B":0,"a":"","b":{"a":[{"x":false,"y":true}],"z":1},"é":3,"𐀀":2,"�":1})"));
}

TEST(CanonicalJsonWriterTest, EscapesExactlyTheFixedSet) {
  struct Row {
    const char* name;
    QString text;
    QByteArray written;
  };
  // The texts are built directly because readJson refuses unpaired surrogates. Those have no UTF-8
  // form, so the writer has to escape them, while a proper pair becomes four raw bytes. The zero
  // character is added separately, since fromUtf16 stops at the first zero.
  const Row rows[] = {
      {"quote and backslash", QStringLiteral("a\"b\\c"), R"("a\"b\\c")"},
      {"named controls", QString::fromUtf16(u"\b\t\n\f\r"), R"("\b\t\n\f\r")"},
      {"other controls", QString(QChar(0)) + QString::fromUtf16(u"\u0001\u000b\u001f"),
       R"("\u0000\u0001\u000b\u001f")"},
      {"slash and delete", QString::fromUtf16(u"/\u007f"), "\"/\x7f\""},
      {"non-ASCII as UTF-8", QString::fromUtf16(u"é\u2028\U0001F600"),
       "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\""},
      {"lone high surrogate", QString(QChar(0xD83D)), R"("\ud83d")"},
      {"lone low surrogate after text", QStringLiteral("a") + QChar(0xDE00), R"("a\ude00")"},
      {"reversed pair", QString(QChar(0xDE00)) + QChar(0xD83D), R"("\ude00\ud83d")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(writeCanonicalJson(JsonValue::string(row.text)), row.written);
  }
}

// The smallest 64-bit integer has no positive counterpart in that type, so a writer that negated
// first and then printed digits would overflow on it.
TEST(CanonicalJsonWriterTest, WritesScalarsCompactly) {
  EXPECT_EQ(
      writeCanonicalJson(JsonValue::array({JsonValue(), JsonValue::boolean(true), JsonValue::integer(-42),
                                           JsonValue::integer(std::numeric_limits<std::int64_t>::min()),
                                           JsonValue::array({}), JsonValue::object({})})),
      "[null,true,-42,-9223372036854775808,[],{}]");
}

}  // namespace
}  // namespace glowmere::update
