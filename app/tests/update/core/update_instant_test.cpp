/*
 * Checks how date texts are read into an instant counted in microseconds, written back as UTC and
 * compared. Texts without a zone depend on the process's local zone, so the tests that read them
 * as valid set it first. Refused texts share one error message, whichever rule they break.
 */
#include "update/core/update_instant.h"

#include <gtest/gtest.h>

#include "scoped_time_zone.h"
#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

// The writer gives three fraction digits, and six only when the last three are not all zero. Years
// beyond four digits or below zero get a sign and six digits: 012026 becomes +012026.
TEST(UpdateInstantTest, ReadsTheGrammarAndWritesUtc) {
  struct Row {
    const char* text;
    const char* written;
  };
  // Must live through the loop, because the row "2026-03-01" has no zone and is read as local
  // midnight.
  const testing_support::ScopedTimeZone utc("UTC");
  // An offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00, and 23:30 at -01:00 on 29
  // February 2024 is 00:30 on 1 March. Fraction digits after the sixth are cut, not rounded, so
  // .9999999 stays within its second.
  const Row rows[] = {
      {"2026-03-01T12:00:00Z", "2026-03-01T12:00:00.000Z"},
      {"2026-03-01T12:00:00z", "2026-03-01T12:00:00.000Z"},
      {"2026-03-01 12:00:00 Z", "2026-03-01T12:00:00.000Z"},
      {"20260301T120000Z", "2026-03-01T12:00:00.000Z"},
      {"2026-03-01T12Z", "2026-03-01T12:00:00.000Z"},
      {"2026-03-01T1230Z", "2026-03-01T12:30:00.000Z"},
      {"2026-03-01", "2026-03-01T00:00:00.000Z"},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T12:00:00 +0200", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T12:00:00-01", "2024-05-01T13:00:00.000Z"},
      {"2024-02-29T23:30:00-01:00", "2024-03-01T00:30:00.000Z"},
      {"2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00.500Z"},
      {"2024-05-01T10:00:00,25Z", "2024-05-01T10:00:00.250Z"},
      {"2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001Z"},
      {"2024-05-01T10:00:00.1234567Z", "2024-05-01T10:00:00.123456Z"},
      {"2024-05-01T10:00:00.9999999Z", "2024-05-01T10:00:00.999999Z"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z"},
      {"+2026-03-01T00:00:00Z", "2026-03-01T00:00:00.000Z"},
      {"012026-03-01T00:00:00Z", "+012026-03-01T00:00:00.000Z"},
      {"-0001-01-01T00:00:00Z", "-000001-01-01T00:00:00.000Z"},
      {"0000-02-29T00:00:00Z", "0000-02-29T00:00:00.000Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(UpdateInstant::parse(QString::fromLatin1(row.text)).toString(),
              QString::fromLatin1(row.written));
  }
}

TEST(UpdateInstantTest, RefusesOtherTextsAsInvalidDateFormat) {
  // Values out of range are refused, not carried over: 2023-02-29 does not become 1 March. The
  // year 999999 would need about 3.2e19 microseconds, above the 64-bit limit of about 9.2e18.
  const char* rows[] = {
      "",
      "2026-3-01",
      "26-03-01",
      "2026-03-01T",
      "2026-03-01t12:00:00Z",
      "2026-03-01T12:00:00.Z",
      "2026-03-01T12:00:00Z ",
      " 2026-03-01T12:00:00Z",
      "2026-13-01",
      "2026-00-01",
      "2023-02-29",
      "2026-04-31",
      "2024-01-01T24:00:00Z",
      "2024-01-01T00:60:00Z",
      "2024-01-01T00:00:60Z",
      "2024-01-01T00:00:00+24:00",
      "2024-01-01T00:00:00+01:60",
      "2024-01-01T00:00:00+1",
      // Too far out to hold in 64 bits of microseconds: refused, never an overflow.
      "999999-12-31T23:59:59Z",
      "-999999-01-01T00:00:00Z",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    try {
      UpdateInstant::parse(QString::fromLatin1(text));
      ADD_FAILURE() << "read";
    } catch (const UpdateFormatError& error) {
      EXPECT_EQ(error.message(), "Invalid date format");
    }
  }
}

TEST(UpdateInstantTest, ZoneLessTextsAreLocalTime) {
  // Parsing happens inside the lambda because inTimeZone restores the old zone on return. In
  // Auckland, 09:30 less 13 hours is 20:30 the day before.
  const auto read = [] { return UpdateInstant::parse(QStringLiteral("2026-01-15T09:30:00")).toString(); };
  EXPECT_EQ(testing_support::inTimeZone("UTC", read), "2026-01-15T09:30:00.000Z");
  // New Zealand daylight time, UTC+13, in January.
  EXPECT_EQ(testing_support::inTimeZone("Pacific/Auckland", read), "2026-01-14T20:30:00.000Z");
}

TEST(UpdateInstantTest, OrdersByTime) {
  const UpdateInstant earlier = UpdateInstant::parse(QStringLiteral("2026-01-01T00:00:00Z"));
  // 01:00 at +01:00 is midnight UTC, so two different texts must give equal instants.
  const UpdateInstant later = UpdateInstant::parse(QStringLiteral("2026-01-01T01:00:00+01:00"));
  EXPECT_EQ(earlier, later);
  EXPECT_LT(earlier, UpdateInstant::fromMicroseconds(earlier.microseconds() + 1));
}

}  // namespace
}  // namespace glowmere::update
