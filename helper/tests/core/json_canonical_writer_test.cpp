/*
 * Pins down the exact bytes that SerializeCanonicalJson writes: escapes, member order, integer
 * digits and the lack of white space. Some values are built with the MakeJson functions, which
 * tests the writer without the reader; others come from ParseJson, which checks that reading and
 * writing undo each other on canonical text. The last test holds IsCanonicalJsonOf to the answer
 * that writing the value and comparing the strings gives.
 */
#include "core/json_canonical_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/json_parser.h"

namespace hoistwarden {
namespace {

using namespace std::string_view_literals;

TEST(JsonCanonicalWriter, WritesStringBytesWithTheFixedEscapeSet) {
  const struct {
    std::string_view bytes;
    std::string_view written;
  } rows[] = {
      {"\b", R"("\b")"},       {"\t", R"("\t")"},       {"\n", R"("\n")"},
      {"\f", R"("\f")"},       {"\r", R"("\r")"},       {"\"", R"("\"")"},
      {"\\", R"("\\")"},       {"\0"sv, R"("\u0000")"}, {"\x0B", R"("\u000b")"},
      {"\x1F", R"("\u001f")"}, {"\x01", R"("\u0001")"}, {"/", R"("/")"},
      {" ", R"(" ")"},         {"\x7F", "\"\x7F\""},    {"\xC3\xA9", "\"\xC3\xA9\""},
      {"\xFF", "\"\xFF\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    EXPECT_EQ(SerializeCanonicalJson(MakeJsonString(std::string(row.bytes))), row.written);
  }
}

// Two neighbouring backslashes have no plain bytes between them and must come out as four. The
// second text starts with two escapes and ends with one, so the runs at both ends of a string are
// covered too.
TEST(JsonCanonicalWriter, KeepsThePlainBytesBetweenEscapes) {
  EXPECT_EQ(SerializeCanonicalJson(MakeJsonString("ab\"cd\\\\ef\ngh\x01ij")),
            R"("ab\"cd\\\\ef\ngh\u0001ij")");
  EXPECT_EQ(SerializeCanonicalJson(MakeJsonString("\"\"plain\t")), R"("\"\"plain\t")");
}

TEST(JsonCanonicalWriter, EveryByteOfAStringReadsBackUnchanged) {
  std::string all_bytes;
  // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
  // never end.
  for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
  const std::string text = SerializeCanonicalJson(MakeJsonString(all_bytes));
  EXPECT_EQ(AsJsonString(ParseJson(text)), all_bytes);
}

TEST(JsonCanonicalWriter, OrdersMembersByUnsignedKeyBytes) {
  JsonObject members;
  // Each value is its key's length, which would expose a value attached to the wrong key. Bytes
  // compare as unsigned, so 0xC3 (195) sorts after 0x7F (127); as a signed char it would be
  // negative and come before "B".
  for (const std::string_view key : {"\xC3\xA9"sv, "ab"sv, "a"sv, "B"sv, "\x7F"sv, ""sv}) {
    members.emplace(std::string(key), MakeJsonInteger(static_cast<std::int64_t>(key.size())));
  }
  EXPECT_EQ(SerializeCanonicalJson(MakeJsonObject(std::move(members))),
            "{\"\":0,\"B\":1,\"a\":1,\"ab\":2,\"\x7F\":1,\"\xC3\xA9\":2}");
}

// The smallest value has no positive counterpart in 64 bits, so writing it by negating first would
// overflow.
TEST(JsonCanonicalWriter, WritesIntegersInPlainDecimal) {
  const struct {
    std::int64_t value;
    std::string_view written;
  } rows[] = {
      {0, "0"},
      {-1, "-1"},
      {1000000, "1000000"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    EXPECT_EQ(SerializeCanonicalJson(MakeJsonInteger(row.value)), row.written);
  }
}

TEST(JsonCanonicalWriter, WritesBuiltValuesCompactly) {
  // The members go in as z then y, and list then empty, yet must come out sorted. A default
  // JsonValue is written as null.
  JsonObject inner;
  inner.emplace("z", JsonValue());
  inner.emplace("y", MakeJsonBool(false));
  JsonArray items;
  items.push_back(MakeJsonObject(std::move(inner)));
  items.push_back(MakeJsonArray({}));
  items.push_back(MakeJsonBool(true));
  JsonObject outer;
  outer.emplace("list", MakeJsonArray(std::move(items)));
  outer.emplace("empty", MakeJsonObject({}));
  EXPECT_EQ(SerializeCanonicalJson(MakeJsonObject(std::move(outer))),
            R"({"empty":{},"list":[{"y":false,"z":null},[],true]})");
}

// A canonical record must survive reading and writing byte for byte: record readers refuse any text
// for which this fails.
TEST(JsonCanonicalWriter, CanonicalTextsRoundTripByteForByte) {
  const std::string_view texts[] = {
      R"({"artifact":{"kind":"zip","length":42,"sha256":"ab"},"schemaVersion":1,"version":"1.2.3"})",
      R"([[],{},[[{"a":[-1,0,1]}]],"",null,true,false])",
      R"("quote\" backslash\\ controls\b\f\n\r\t\u0000\u000b\u001f slash/")",
      "{\"B\":1,\"a\":{\"\xC3\xA9\":\"\xF0\x9F\x98\x80\"}}",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SerializeCanonicalJson(ParseJson(text)), text);
  }
}

// The comparison with a text must answer as comparing the written text would, wherever the texts part:
// inside an escape, right after one, in a member's order, at either end.
TEST(JsonCanonicalWriter, ComparesATextWithTheCanonicalTextAsWritingItWould) {
  const std::string canonical = R"({"a\"b":"x\u001fy\\","c":[1,-2]})";
  const JsonValue value = ParseJson(canonical);
  const struct {
    std::string_view name;
    std::string text;
    bool canonical;
  } rows[] = {
      {"the canonical text", canonical, true},
      {"upper-case hex escape", R"({"a\"b":"x\u001Fy\\","c":[1,-2]})", false},
      {"quote as a Unicode escape", R"({"a\u0022b":"x\u001fy\\","c":[1,-2]})", false},
      {"escape missing at the end of a string", R"({"a\"b":"x\u001fy","c":[1,-2]})", false},
      {"escape doubled at the end of a string", R"({"a\"b":"x\u001fy\\\\","c":[1,-2]})", false},
      {"members in another order", R"({"c":[1,-2],"a\"b":"x\u001fy\\"})", false},
      {"cut short", canonical.substr(0, canonical.size() - 1), false},
      {"one byte more", canonical + "}", false},
      {"white space at the end", canonical + " ", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The first check proves that the row's expected answer is right for the written text; the
    // second holds the direct comparison to that same answer.
    EXPECT_EQ(SerializeCanonicalJson(value) == row.text, row.canonical);
    EXPECT_EQ(IsCanonicalJsonOf(value, row.text), row.canonical);
  }
}

}  // namespace
}  // namespace hoistwarden
