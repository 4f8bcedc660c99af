/*
 * Covers how version texts and build numbers are read and how two of them are ordered.
 * readUpdateInteger sets which build texts count as numbers, fromParts combines a version text
 * with an optional build text, and compareDesktopVersions works on the result. Comparison has two
 * modes: build numbers decide when both sides have one, and the versions decide otherwise. That
 * makes the order unsuitable for general sorting, which the last test records.
 */
#include "update/core/desktop_version_info.h"

#include <gtest/gtest.h>

#include <optional>

#include "update/core/update_error.h"
#include "update/core/update_integer.h"

namespace glowmere::update {
namespace {

// Leaves the build text absent unless one is given, and lets fromParts throw UpdateFormatError for
// a text that is not a version. Decoding as UTF-8 matters for the row with an accented letter.
DesktopVersionInfo version(const char* name, std::optional<QString> build = std::nullopt) {
  return DesktopVersionInfo::fromParts(QString::fromUtf8(name), std::move(build));
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int sign(int order) {
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The whole text must be a number: decimal with an optional sign, or hex after a lower-case 0x
// without a sign. Values outside the signed 64-bit range give no result instead of wrapping:
// 0x7fffffffffffffff is the maximum and is read, while 0x8000000000000000 is one more and is
// refused.
TEST(UpdateIntegerTest, ReadsDecimalWithSignOrHexOnly) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Row rows[] = {
      {"17", 17},
      {"+17", 17},
      {"-17", -17},
      {"007", 7},
      {"0x1f", 31},
      {"0x1F", 31},
      {"0x7fffffffffffffff", 9223372036854775807},
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"x17", std::nullopt},
      {"0X1f", std::nullopt},
      {"-0x1f", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1 7", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(readUpdateInteger(QString::fromLatin1(row.text)), row.value);
  }
}

// A readable build text wins over the metadata after the plus sign, and an unreadable one falls
// back to it: "1.2.3+9" gives 10 with the build text "10" but 9 with "x17". If neither can be
// read, the build number is absent and no error is raised. A blank version text keeps an empty raw
// version and has no parsed version, yet its build number still counts.
TEST(DesktopVersionInfoTest, FromPartsFields) {
  struct Row {
    const char* name;
    std::optional<QString> versionName;
    std::optional<QString> buildNumber;
    std::optional<QString> rawVersion;
    std::optional<QString> expectedName;
    std::optional<std::int64_t> expectedBuild;
  };
  const Row rows[] = {
      {"build from metadata", "1.2.3+45", std::nullopt, "1.2.3+45", "1.2.3", 45},
      {"text metadata gives no build", "1.2.3+abc.45", std::nullopt, "1.2.3+abc.45", "1.2.3", std::nullopt},
      {"build text trimmed", "1.2.3", "  17  ", "1.2.3", "1.2.3", 17},
      {"bad build text falls back to metadata", "1.2.3+9", "x17", "1.2.3+9", "1.2.3", 9},
      {"bad build text without metadata", "1.2.3", "x17", "1.2.3", "1.2.3", std::nullopt},
      {"build text with plus sign", "1.2.3", "+17", "1.2.3", "1.2.3", 17},
      {"build text in hex", "1.2.3", "0x1f", "1.2.3", "1.2.3", 31},
      {"build text out of range", "1.2.3", "9223372036854775808", "1.2.3", "1.2.3", std::nullopt},
      {"build text over metadata", "1.2.3+9", "10", "1.2.3+9", "1.2.3", 10},
      {"leading zeros disappear", " 01.002.3-rc.01 ", std::nullopt, "01.002.3-rc.01", "1.2.3-rc.1",
       std::nullopt},
      {"hex identifier reads as a number", "1.0.0-0x1f", std::nullopt, "1.0.0-0x1f", "1.0.0-31",
       std::nullopt},
      {"blank version", "   ", "5", "", std::nullopt, 5},
      {"absent version", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"hyphens in identifiers", "1.0.0-rc-1.x-y+b-1", std::nullopt, "1.0.0-rc-1.x-y+b-1", "1.0.0-rc-1.x-y",
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const DesktopVersionInfo info = DesktopVersionInfo::fromParts(row.versionName, row.buildNumber);
    EXPECT_EQ(info.rawVersion(), row.rawVersion);
    EXPECT_EQ(info.versionName(), row.expectedName);
    EXPECT_EQ(info.buildNumber(), row.expectedBuild);
    // A parsed version must exist exactly when a name does.
    EXPECT_EQ(info.version().has_value(), row.expectedName.has_value());
    if (info.version()) {
      // Metadata is dropped from the parsed version even when it gave no build number, as with
      // "+abc.45".
      EXPECT_TRUE(info.version()->build.empty());
    }
  }
}

// Each text is refused as a whole, with the text repeated in the message. 9223372036854775808 is
// one above the largest 64-bit integer, so the number is refused as well as bad punctuation.
TEST(DesktopVersionInfoTest, RefusesTextsThatAreNotVersions) {
  const char* rows[] = {"1.2",
                        "1.2.3.4",
                        "v1.2.3",
                        "1.2.3-",
                        "1.2.3+",
                        "1.2.3-rc..1",
                        "1..3",
                        "1.2.3_",
                        "1.2.3-é",
                        "a.b.c",
                        "1.2.x3",
                        "1.2.3+4+5",
                        "9223372036854775808.0.0",
                        "-1.0.0"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    try {
      version(text);
      // Reached only if the text was accepted. The failure is recorded and the loop goes on to the
      // remaining rows.
      ADD_FAILURE() << "parsed";
    } catch (const UpdateFormatError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("Could not parse \"%1\".").arg(QString::fromUtf8(text)));
    }
  }
  try {
    // The message quotes the trimmed text, and what() puts the error's kind in front of it, which
    // message() above does not.
    version(" 1.2 ");
  } catch (const UpdateFormatError& error) {
    EXPECT_STREQ(error.what(), "FormatException: Could not parse \"1.2\".");
  }
  // The largest value that still fits is accepted, just below the refused row above.
  EXPECT_EQ(version("9223372036854775807.0.0").version()->major, 9223372036854775807);
}

// Positions in the array give the expected result, so each entry is compared with every entry,
// itself included, in both directions. The chain needs numeric identifiers compared as numbers
// (beta.2 before beta.11), numbers below text (alpha.1 before alpha.beta), a shorter list below
// its extension, and the plain release last.
TEST(DesktopVersionInfoTest, PreReleaseChainAscends) {
  const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
  for (std::size_t lower = 0; lower < std::size(chain); ++lower) {
    for (std::size_t higher = 0; higher < std::size(chain); ++higher) {
      SCOPED_TRACE(std::string(chain[lower]) + " vs " + chain[higher]);
      const int expected = lower < higher ? -1 : (lower > higher ? 1 : 0);
      EXPECT_EQ(sign(compareDesktopVersions(version(chain[lower]), version(chain[higher]))), expected);
    }
  }
}

// With two build numbers the version is not looked at: 1.0.0 build 20 is above 9.0.0 build 10, and
// equal builds are equal whatever the versions. With at most one build the versions decide, and a
// blank version then compares equal to any version shown here.
TEST(DesktopVersionInfoTest, BuildNumbersDecideOnlyWhenBothHaveOne) {
  struct Row {
    const char* name;
    DesktopVersionInfo left;
    DesktopVersionInfo right;
    int expected;
  };
  const Row rows[] = {
      {"both builds", version("1.0.0", "20"), version("9.0.0", "10"), 1},
      {"one build", version("1.2.0", "5"), version("1.3.0"), -1},
      {"builds from metadata", version("1.0.0+5"), version("1.0.0+7"), -1},
      {"equal builds, other versions", version("1.0.0", "5"), version("2.0.0", "5"), 0},
      {"blank version against a version", version("  "), version("1.0.0"), 0},
      {"blank versions with builds", version(" ", "3"), version(" ", "4"), -1},
      {"numeric below text identifier", version("1.0.0-1"), version("1.0.0-a"), -1},
      {"uppercase below lowercase", version("1.0.0-Z"), version("1.0.0-a"), -1},
      {"negative numeric identifier", version("1.0.0--1"), version("1.0.0-0"), -1},
      {"leading zeros are equal", version("01.0.0"), version("1.0.0"), 0},
      {"build metadata ignored without builds", version("1.0.0+x"), version("1.0.0+y"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sign(compareDesktopVersions(row.left, row.right)), row.expected);
    // Swapping the sides must flip the sign, which catches a rule that looks at only one side.
    EXPECT_EQ(sign(compareDesktopVersions(row.right, row.left)), -row.expected);
  }
}

// Three versions that form a circle. a beats b on builds, 5 over 3. c has no build, so b beats c
// as 2.0.0 over 1.5.0, and c beats a as 1.5.0 over 1.0.0. Passing this comparison to std::sort or
// using it for map keys would break the ordering those require.
TEST(DesktopVersionInfoTest, OrderIsNotTransitiveAcrossBuildNumbers) {
  const DesktopVersionInfo a = version("1.0.0", "5");
  const DesktopVersionInfo b = version("2.0.0", "3");
  const DesktopVersionInfo c = version("1.5.0");
  EXPECT_GT(compareDesktopVersions(a, b), 0);
  EXPECT_GT(compareDesktopVersions(b, c), 0);
  EXPECT_GT(compareDesktopVersions(c, a), 0);
}

}  // namespace
}  // namespace glowmere::update
