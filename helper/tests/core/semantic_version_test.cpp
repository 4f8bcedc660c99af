/*
 * Pins down how version texts are trimmed, split into numbers, prerelease identifiers and a build
 * number, and refused with a particular message. Most tests are tables whose rows are traced by
 * their own text, so a failure names the input. The component parser and the trimming and
 * splitting helpers are also tested directly, since their edge cases decide those of the full
 * parser.
 */
#include "core/semantic_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "error_message_capture.h"

namespace hoistwarden {
namespace {

namespace msg = descriptor_message;
using testing_support::JsonErrorMessage;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The parts expected from one text. An empty prerelease list means the text has none, and nullopt
// means that no build number could be taken from it.
struct AcceptedRow {
  const char* text;
  std::int64_t major;
  std::int64_t minor;
  std::int64_t patch;
  std::vector<std::string> prerelease;
  std::optional<std::int64_t> build;
};

TEST(SemanticVersion, SplitsAcceptedTexts) {
  // The first hyphen starts the prerelease, so "rc.1-2" splits into "rc" and "1-2". Only the first
  // identifier after the plus sign can be the build number: "+45.x" gives 45, while "+x.45" gives
  // none and is still accepted.
  const AcceptedRow rows[] = {
      {"1.2.3", 1, 2, 3, {}, std::nullopt},
      {" \t1.2.3\r\n", 1, 2, 3, {}, std::nullopt},
      {"01.002.3", 1, 2, 3, {}, std::nullopt},
      {"1.2.3-rc.1", 1, 2, 3, {"rc", "1"}, std::nullopt},
      {"1.2.3-rc.1-2", 1, 2, 3, {"rc", "1-2"}, std::nullopt},
      {"1.2.3-007", 1, 2, 3, {"007"}, std::nullopt},
      {"1.2.3+45", 1, 2, 3, {}, 45},
      {"1.2.3+45.x", 1, 2, 3, {}, 45},
      {"1.2.3+x.45", 1, 2, 3, {}, std::nullopt},
      {"1.2.3+", 1, 2, 3, {}, std::nullopt},
      {"1.2.3+.45", 1, 2, 3, {}, std::nullopt},
      {"1.2.3-4+5", 1, 2, 3, {"4"}, 5},
      {"1.2.3-a+b-c", 1, 2, 3, {"a"}, std::nullopt},
      {"99999999999999999999.0.9223372036854775807", kMax, 0, kMax, {}, std::nullopt},
      {"1.2.3+99999999999999999999", 1, 2, 3, {}, kMax},
  };
  for (const AcceptedRow& row : rows) {
    SCOPED_TRACE(row.text);
    const SemanticVersion version = ParseSemanticVersion(row.text);
    EXPECT_EQ(version.major, row.major);
    EXPECT_EQ(version.minor, row.minor);
    EXPECT_EQ(version.patch, row.patch);
    EXPECT_EQ(version.prerelease, row.prerelease);
    EXPECT_EQ(version.buildNumber, row.build);
  }
}

TEST(SemanticVersion, KeepsTheTrimmedText) {
  // The stored text loses its outer whitespace but keeps the prerelease and build parts.
  EXPECT_EQ(ParseSemanticVersion("  1.2.3-rc+7 ").text, "1.2.3-rc+7");
}

TEST(SemanticVersion, RefusesMalformedTexts) {
  struct Row {
    const char* text;
    std::string_view message;
  };
  // The message depends on what is cut off first. "1.2-3.4" leaves "1.2" before the hyphen, which
  // is two components, whereas "1.2.-3" leaves "1.2.", three components of which the last is
  // empty.
  const Row rows[] = {
      {"", msg::kVersionEmpty},
      {"   \t", msg::kVersionEmpty},
      {"1.2.3+4+5", msg::kVersionBuildMetadata},
      {"1.2", msg::kVersionComponents},
      {"1.2.3.4", msg::kVersionComponents},
      {"1.2-3.4", msg::kVersionComponents},
      {"+1.2.3", msg::kVersionComponents},
      {"1..3", msg::kVersionComponent},
      {"v1.2.3", msg::kVersionComponent},
      {"1.2.-3", msg::kVersionComponent},
      {"1. 2.3", msg::kVersionComponent},
      {"1.2.3-", msg::kEmptyPrerelease},
      {"1.2.3-rc..1", msg::kEmptyPrerelease},
      {"1.2.3-rc.", msg::kEmptyPrerelease},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(JsonErrorMessage([&] { ParseSemanticVersion(row.text); }), row.message);
  }
}

TEST(SemanticVersion, CallerBuildNumberTakesPrecedenceAndMustNotBeNegative) {
  EXPECT_EQ(ParseSemanticVersion("1.2.3+45", 7).buildNumber, 7);
  // Zero is a real build number here, distinct from having none.
  EXPECT_EQ(ParseSemanticVersion("1.2.3", 0).buildNumber, 0);
  // The negative argument is refused even though the text carries a usable 45.
  EXPECT_EQ(JsonErrorMessage([] { ParseSemanticVersion("1.2.3+45", -1); }), msg::kNegativeBuildNumber);
}

TEST(SemanticVersionComponent, SaturatesAtInt64Max) {
  struct Row {
    const char* text;
    std::int64_t value;
  };
  // Saturation goes by value and not by digit count: leading zeros leave the maximum intact, and
  // one above it is clamped instead of wrapping.
  const Row rows[] = {
      {"0", 0},
      {"000", 0},
      {"9223372036854775806", kMax - 1},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"00009223372036854775807", kMax},
      {"99999999999999999999", kMax},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseSemanticVersionComponent(row.text), row.value);
  }
  // The last entry is the UTF-8 form of an Arabic-Indic digit one: only ASCII digits count. Signs
  // and spaces are refused too, as trimming belongs to the full parser.
  for (const char* bad : {"", "-1", "+1", "1a", " 1", "\xd9\xa1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseSemanticVersionComponent(bad), JsonError);
  }
}

TEST(TextHelpers, TrimAndSplitKeepEmptyPieces) {
  EXPECT_EQ(TrimAsciiWhitespace(" \t\n\v\f\rx y\r\n"), "x y");
  // The byte 0xA0, a no-break space in Latin-1, is outside ASCII and must stay.
  EXPECT_EQ(TrimAsciiWhitespace("\xa0x"), "\xa0x");
  using Pieces = std::vector<std::string_view>;
  // Splitting an empty text gives one empty piece, not zero pieces, and n separators give n + 1
  // pieces.
  EXPECT_EQ(SplitOnByte("", '.'), Pieces{""});
  EXPECT_EQ(SplitOnByte("a..b", '.'), (Pieces{"a", "", "b"}));
  EXPECT_EQ(SplitOnByte(".", '.'), (Pieces{"", ""}));
}

}  // namespace
}  // namespace hoistwarden
