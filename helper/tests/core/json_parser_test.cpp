/*
 * Checks which texts ParseJson accepts and how it refuses the others. Accepted texts are judged by
 * the canonical form the writer gives them, refused ones by the exact message of the JsonError.
 * Two tables carry most cases as data, and separate tests cover byte zero in strings and the
 * nesting limit from both sides. A repeatable run of random mutations then looks for texts that
 * break the reader in a way the tables do not list.
 */
#include "core/json_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"

namespace hoistwarden {
namespace {

using namespace std::string_view_literals;

// Gives an owned string for a table row. The detail is for messages that end in a variable part,
// such as the key after kDuplicateKeyPrefix; without it the message stands alone.
std::string Message(std::string_view prefix, std::string_view detail = {}) {
  return std::string(prefix).append(detail);
}

// Takes units of several bytes, which the fill constructor of std::string cannot repeat. A count
// of 0 gives an empty string.
std::string Repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

// Only JsonError is caught, so an exception of another type leaves the helper and fails the
// calling test. The message is a string_view, which makes the check compare characters; two const
// char pointers would be compared by address.
void ExpectRefused(std::string_view text, std::string_view message) {
  try {
    ParseJson(text);
    ADD_FAILURE() << "accepted";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.what(), message);
  }
}

// The views point into string literals, which live as long as the program, so a row owns nothing.
struct ValidCase {
  const char* name;
  std::string_view text;
  std::string_view canonical;
};

// Texts the reader accepts, with what the writer makes of them: canonical texts come back unchanged,
// others are normalised.
const ValidCase kValidCases[] = {
    {"null", "null", "null"},
    {"true", "true", "true"},
    {"false", "false", "false"},
    {"all six white-space bytes around a value", " \t\n\v\f\r7 \r\n", "7"},
    {"empty object with spaces", "{ }", "{}"},
    {"empty array with spaces", "[ \n ]", "[]"},
    {"members sorted by key", R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
    {"nested with white space", R"( [ 1 , { "k" : [ ] } , "s" ] )", R"([1,{"k":[]},"s"])"},
    {"minus zero", "-0", "0"},
    {"zero", "0", "0"},
    {"largest integer", "9223372036854775807", "9223372036854775807"},
    {"smallest integer", "-9223372036854775808", "-9223372036854775808"},
    {"two-byte escape", R"("\u00e9")", "\"\xC3\xA9\""},
    {"largest one-byte escape", R"("\u007F")", "\"\x7F\""},
    {"smallest two-byte escape", R"("\u0080")", "\"\xC2\x80\""},
    {"largest two-byte escape", R"("\u07ff")", "\"\xDF\xBF\""},
    {"smallest three-byte escape", R"("\u0800")", "\"\xE0\xA0\x80\""},
    {"largest three-byte escape", R"("\uFFFF")", "\"\xEF\xBF\xBF\""},
    {"surrogate pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
    {"largest surrogate pair", R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
    {"escaped slash", R"("a\/b")", R"("a/b")"},
    {"escaped letter", R"("\u0041")", R"("A")"},
    {"escaped byte zero", R"("\u0000")", R"("\u0000")"},
    {"upper-case hex of a control byte", R"("\u001F")", R"("\u001f")"},
    {"fixed escapes", R"("\"\\\b\f\n\r\t")", R"("\"\\\b\f\n\r\t")"},
    {"raw high bytes kept", "\"\x7F\x80\xFF\"", "\"\x7F\x80\xFF\""},
    {"literal before a closing bracket", "[null,true,false]", "[null,true,false]"},
};

TEST(JsonParser, ReadsValidTextsAndWritesTheirCanonicalForm) {
  for (const ValidCase& row : kValidCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SerializeCanonicalJson(ParseJson(row.text)), row.canonical);
  }
}

// Text and message are owned strings, unlike in ValidCase, because some rows are put together at
// run time, such as the one with 400 digits or a message with a key added.
struct InvalidCase {
  const char* name;
  std::string text;
  std::string message;
};

const InvalidCase kInvalidCases[] = {
    {"empty text", "", Message(json_message::kUnexpectedEnd)},
    {"white space only", " \n\t", Message(json_message::kUnexpectedEnd)},
    {"open array at the end", "[", Message(json_message::kUnexpectedEnd)},
    {"array item missing at the end", "[1,", Message(json_message::kUnexpectedEnd)},
    {"member value missing at the end", R"({"a":)", Message(json_message::kUnexpectedEnd)},
    {"second value", "1 2", Message(json_message::kTrailingData)},
    {"extra closing bracket", "[1]]", Message(json_message::kTrailingData)},
    {"leading zero", "01", Message(json_message::kTrailingData)},
    {"literal with a tail", "truex", Message(json_message::kTrailingData)},
    {"null with a tail", "nullx", Message(json_message::kTrailingData)},
    {"non-breaking space after the value", "1\xA0", Message(json_message::kTrailingData)},
    {"short literal", "tru", Message(json_message::kInvalidLiteral)},
    {"misspelt literal", "nulL", Message(json_message::kInvalidLiteral)},
    {"false cut short", "[fals]", Message(json_message::kInvalidLiteral)},
    {"open object at the end", "{", Message(json_message::kKeysMustBeStrings)},
    {"comma before closing brace", R"({"a":1,})", Message(json_message::kKeysMustBeStrings)},
    {"number as key", "{1:2}", Message(json_message::kKeysMustBeStrings)},
    {"missing colon", R"({"a" 1})", Message(json_message::kExpectedColon)},
    {"key at the end", R"({"a")", Message(json_message::kExpectedColon)},
    {"array items without comma", "[1 2]", Message(json_message::kExpectedComma)},
    {"members without comma", R"({"a":1 "b":2})", Message(json_message::kExpectedComma)},
    {"unclosed array", "[1", Message(json_message::kExpectedComma)},
    {"unclosed object", R"({"a":1)", Message(json_message::kExpectedComma)},
    {"colon in an array", "[1:2]", Message(json_message::kExpectedComma)},
    {"repeated key", R"({"a":1,"a":2})", Message(json_message::kDuplicateKeyPrefix, "a")},
    {"repeated key after decoding", R"({"\u0041":1,"A":2})", Message(json_message::kDuplicateKeyPrefix, "A")},
    {"repeated key after a later one", R"({"b":1,"c":2,"b":3})",
     Message(json_message::kDuplicateKeyPrefix, "b")},
    {"unterminated string", R"("abc)", Message(json_message::kUnterminatedString)},
    {"raw tab in a string", "\"a\tb\"", Message(json_message::kUnescapedControlByte)},
    {"raw byte zero in a string", std::string("\"a\0b\""sv), Message(json_message::kUnescapedControlByte)},
    {"raw byte 1F in a string", "\"\x1F\"", Message(json_message::kUnescapedControlByte)},
    {"backslash at the end", R"("\)", Message(json_message::kIncompleteEscape)},
    {"unknown escape", R"("\x")", Message(json_message::kUnsupportedEscape)},
    {"single quote escape", R"("\'")", Message(json_message::kUnsupportedEscape)},
    {"short Unicode escape at the end", R"("\u12)", Message(json_message::kIncompleteUnicodeEscape)},
    {"bad Unicode digit", R"("\u12g4")", Message(json_message::kInvalidUnicodeEscape)},
    {"lone high surrogate", R"("\ud83d")", Message(json_message::kInvalidSurrogatePair)},
    {"lone low surrogate", R"("\ude00")", Message(json_message::kInvalidSurrogatePair)},
    {"high surrogate then a byte", R"("\ud83dx")", Message(json_message::kInvalidSurrogatePair)},
    {"high surrogate then another escape", R"("\ud83d\n")", Message(json_message::kInvalidSurrogatePair)},
    {"high surrogate then a letter", R"("\ud83d\u0041")", Message(json_message::kInvalidSurrogatePair)},
    {"two high surrogates", R"("\ud83d\ud83d")", Message(json_message::kInvalidSurrogatePair)},
    {"high surrogate at the end", R"("\ud83d)", Message(json_message::kInvalidSurrogatePair)},
    {"short second escape", R"("\ud83d\ude)", Message(json_message::kIncompleteUnicodeEscape)},
    {"bad digit in second escape", R"("\ud83d\udezz")", Message(json_message::kInvalidUnicodeEscape)},
    {"lone minus", "-", Message(json_message::kInvalidNumber)},
    {"minus then a letter", "-x", Message(json_message::kInvalidValue)},
    {"plus sign", "+1", Message(json_message::kInvalidValue)},
    {"comma before closing bracket", "[1,]", Message(json_message::kInvalidValue)},
    {"non-breaking space before the value",
     "\xA0"
     "1",
     Message(json_message::kInvalidValue)},
    {"fraction", "1.0", Message(json_message::kIntegersOnly)},
    {"exponent", "1e3", Message(json_message::kIntegersOnly)},
    {"upper-case exponent", "1E3", Message(json_message::kIntegersOnly)},
    {"fraction after zero", "-0.5", Message(json_message::kIntegersOnly)},
    {"one above the largest integer", "9223372036854775808", Message(json_message::kIntegerOutOfRange)},
    {"one below the smallest integer", "-9223372036854775809", Message(json_message::kIntegerOutOfRange)},
    {"hundreds of digits", "[" + Repeat("9", 400) + "]", Message(json_message::kIntegerOutOfRange)},
};

TEST(JsonParser, RefusesInvalidTextsWithTheirMessage) {
  // In the row with a non-breaking space before the value, the literal is split in two because
  // "\xA01" would be read as one hex escape. The row of 400 nines would wrap a 64-bit sum many
  // times over, and must still be reported as out of range.
  for (const InvalidCase& row : kInvalidCases) {
    SCOPED_TRACE(row.name);
    ExpectRefused(row.text, row.message);
  }
}

TEST(JsonParser, KeepsThePlainBytesBetweenEscapes) {
  EXPECT_EQ(AsJsonString(ParseJson(R"("ab\"cd\\ef\u0041gh\/ij")")), "ab\"cd\\efAgh/ij");
}

TEST(JsonParser, KeepsTheByteZeroFromAnEscapeInsideStrings) {
  const JsonValue value = ParseJson(R"({"k\u0000":"a\u0000b"})");
  // The key is two bytes long. Without the sv suffix the lookup would be for "k", which is a
  // different key, and RequireJsonMember would throw.
  EXPECT_EQ(AsJsonString(RequireJsonMember(value, "k\0"sv)), "a\0b"sv);
}

// The innermost array is empty, so depth counts the arrays themselves: 2 gives [[]].
std::string NestedArrays(std::size_t depth) {
  return Repeat("[", depth) + Repeat("]", depth);
}

// The innermost object holds the number 1, so 2 gives {"a":{"a":1}}. The tests of the limit show
// that this number does not count as a level.
std::string NestedObjects(std::size_t depth) {
  return Repeat(R"({"a":)", depth) + "1" + Repeat("}", depth);
}

// Serializing the result also takes the writer down to the deepest level that the reader lets
// through.
TEST(JsonParser, AcceptsNestingUpToTheLimit) {
  EXPECT_EQ(SerializeCanonicalJson(ParseJson(NestedArrays(kMaxJsonNestingDepth))),
            NestedArrays(kMaxJsonNestingDepth));
  EXPECT_EQ(SerializeCanonicalJson(ParseJson(NestedObjects(kMaxJsonNestingDepth))),
            NestedObjects(kMaxJsonNestingDepth));
}

// The last two rows are never closed, so their message proves that the depth is checked on the way
// down, before the end of the text is noticed. Each unit of the alternating row opens two levels,
// so it passes the limit about halfway, which shows that arrays and objects share one count.
TEST(JsonParser, RefusesNestingBeyondTheLimit) {
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"arrays one level too deep", NestedArrays(kMaxJsonNestingDepth + 1)},
      {"objects one level too deep", NestedObjects(kMaxJsonNestingDepth + 1)},
      {"alternating arrays and objects", Repeat(R"([{"a":)", kMaxJsonNestingDepth)},
      {"a 1 MiB frame of open brackets", std::string(1 << 20, '[')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectRefused(row.text, json_message::kNestingTooDeep);
  }
}

// Mutated documents must either read or fail with JsonError, never crash or raise anything else;
// whatever reads must have a canonical form that reads back to itself.
TEST(JsonParser, MutatedDocumentsReadOrFailWithJsonError) {
  // The last seed stays two levels below the limit, so a mutation that adds three opening brackets
  // can cross it.
  const std::string seeds[] = {
      R"({"artifact":{"kind":"zip","length":1048576,"sha256":"00ff"},"deltaArtifacts":[],"schemaVersion":1})",
      R"([ -9223372036854775808 , 0 , 9223372036854775807 , true , false , null ])",
      R"({"s":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000","nested":[[[{"x":[1,2,{"y":{}}]}]]]})",
      NestedArrays(kMaxJsonNestingDepth - 2),
  };
  // Mostly bytes with a meaning in JSON, so that many mutations stay close to valid text, plus a
  // control byte and high bytes that may stand raw only in some places or none.
  const std::string_view alphabet = "{}[]\":,\\u0123456789-+.eEtrufalsn \t\n\v\xA0\x01\x80\xFF"sv;
  // The seed is fixed, and the C++ standard defines the numbers mt19937 yields, so a failing text
  // turns up again on the next run.
  std::mt19937 random(20261214);
  // Gives 0 to bound - 1. The bound must not be 0, since a remainder by zero is undefined.
  const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  constexpr int kIterations = 4000;
  int parsed = 0;
  int refused = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    std::string text = seeds[below(std::size(seeds))];
    const int mutations = 1 + static_cast<int>(below(4));
    // An erase or a cut can leave nothing, and below(text.size()) would then divide by zero, so
    // the loop ends early on an empty text.
    for (int m = 0; m < mutations && !text.empty(); ++m) {
      const std::size_t at = below(text.size());
      switch (below(5)) {
        case 0:
          text[at] = alphabet[below(alphabet.size())];
          break;
        case 1:
          text.insert(at, 1, alphabet[below(alphabet.size())]);
          break;
        case 2:
          // Removes one to four bytes; near the end, erase stops at the last byte by itself.
          text.erase(at, 1 + below(4));
          break;
        case 3:
          // Copies up to 15 bytes from elsewhere in the text. substr returns a string of its own,
          // so inserting into the text it came from is sound.
          text.insert(at, text.substr(below(text.size()), below(16)));
          break;
        default:
          // Cuts the text at this position, as if it had been transferred only in part; position 0
          // leaves it empty.
          text.resize(at);
          break;
      }
    }
    SCOPED_TRACE(text);
    try {
      const std::string canonical = SerializeCanonicalJson(ParseJson(text));
      EXPECT_EQ(SerializeCanonicalJson(ParseJson(canonical)), canonical);
      ++parsed;
    } catch (const JsonError&) {
      ++refused;
    }
  }
  // Both outcomes must occur, or the mutations would exercise only one side of the reader.
  EXPECT_GT(parsed, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace hoistwarden
