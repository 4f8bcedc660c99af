/*
 * Tests reading ISO 8601 instants into UTC seconds and microseconds, and writing them back as
 * text. Accepted inputs are parsed, compared field by field, formatted, and parsed again where the
 * written year allows it. Refused inputs go through JsonErrorMessage, which turns the thrown error
 * into its message for comparison.
 */
#include "core/iso_instant.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "error_message_capture.h"

namespace hoistwarden {
namespace {

namespace msg = descriptor_message;
using testing_support::JsonErrorMessage;

// The offset is subtracted: 12:00 at +02:00 becomes 10:00 UTC. Digits past the sixth are cut off,
// not rounded, so .1239999 gives 123999. Three digits are written when the microseconds are a
// multiple of 1000, otherwise six.
TEST(IsoInstant, NormalizesToUtcWithThreeOrSixFractionDigits) {
  struct Row {
    const char* text;
    // Rounded down before 1970 so that the microseconds never turn negative: 23:59:59.999 on the
    // last day of 1969 is second -1 plus 999000.
    std::int64_t epoch_seconds;
    std::int32_t microseconds;
    const char* formatted;
  };
  const Row rows[] = {
      {"1970-01-01T00:00:00Z", 0, 0, "1970-01-01T00:00:00.000Z"},
      {"2024-05-01T12:00:00+02:00", 1714557600, 0, "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T10:00:00.5Z", 1714557600, 500000, "2024-05-01T10:00:00.500Z"},
      {"2024-05-01T10:00:00.1234567Z", 1714557600, 123456, "2024-05-01T10:00:00.123456Z"},
      {"2024-05-01T10:00:00.1239999Z", 1714557600, 123999, "2024-05-01T10:00:00.123999Z"},
      {"2024-05-01T10:00:00.000001Z", 1714557600, 1, "2024-05-01T10:00:00.000001Z"},
      {"2024-02-29T23:30:00-01:00", 1709253000, 0, "2024-03-01T00:30:00.000Z"},
      {"2000-02-29T00:00:00Z", 951782400, 0, "2000-02-29T00:00:00.000Z"},
      {"1970-01-01T00:30:00+01:00", -1800, 0, "1969-12-31T23:30:00.000Z"},
      {"1969-12-31T23:59:59.999Z", -1, 999000, "1969-12-31T23:59:59.999Z"},
      {"1900-03-01T00:00:00Z", -2203891200, 0, "1900-03-01T00:00:00.000Z"},
      {"0000-01-01T00:00:00Z", -62167219200, 0, "0000-01-01T00:00:00.000Z"},
      {"0000-01-01T00:00:00+00:01", -62167219260, 0, "-001-12-31T23:59:00.000Z"},
      {"9999-12-31T23:59:59.999999-23:59", 253402387139, 999999, "10000-01-01T23:58:59.999999Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const IsoInstant instant = ParseIsoInstant(row.text);
    EXPECT_EQ(instant.epochSeconds, row.epoch_seconds);
    EXPECT_EQ(instant.microseconds, row.microseconds);
    const std::string formatted = FormatIsoInstant(instant);
    EXPECT_EQ(formatted, row.formatted);
    // Years outside 0000 to 9999 are written but cannot be read back.
    if (formatted[0] != '-' && formatted[4] == '-') {
      // Compares with the parsed instant, not the input text, since the offset and the extra
      // digits are gone by then.
      EXPECT_EQ(ParseIsoInstant(formatted), instant);
    }
  }
}

// A wrong layout or a value out of range gives kIsoInstant, while a character that is no digit
// inside a number field, as in month "0a", gives kVersionComponent. 1900 is no leap year, since it
// divides by 100 but not by 400.
TEST(IsoInstant, RefusesMalformedInstants) {
  struct Row {
    const char* text;
    std::string_view message;
  };
  const Row rows[] = {
      {"2023-02-29T00:00:00Z", msg::kIsoInstant},       {"1900-02-29T00:00:00Z", msg::kIsoInstant},
      {"2024-04-31T00:00:00Z", msg::kIsoInstant},       {"2024-00-10T00:00:00Z", msg::kIsoInstant},
      {"2024-13-10T00:00:00Z", msg::kIsoInstant},       {"2024-01-00T00:00:00Z", msg::kIsoInstant},
      {"2024-01-01T24:00:00Z", msg::kIsoInstant},       {"2024-01-01T00:60:00Z", msg::kIsoInstant},
      {"2024-01-01T00:00:60Z", msg::kIsoInstant},       {"2024-01-01 00:00:00Z", msg::kIsoInstant},
      {"2024-01-01t00:00:00Z", msg::kIsoInstant},       {"2024-01-01T00:00:00z", msg::kIsoInstant},
      {"2024-01-01T00:00:00", msg::kIsoInstant},        {"2024-01-01T00:00:00.Z", msg::kIsoInstant},
      {"2024-01-01T00:00:00.", msg::kIsoInstant},       {"2024-01-01T00:00:00ZZ", msg::kIsoInstant},
      {"2024-01-01T00:00:00+0100", msg::kIsoInstant},   {"2024-01-01T00:00:00+01:00Z", msg::kIsoInstant},
      {"2024-01-01T00:00:00+24:00", msg::kIsoInstant},  {"2024-01-01T00:00:00+01:60", msg::kIsoInstant},
      {"2024-01-01T00:00:00 01:00", msg::kIsoInstant},  {"24-01-01T00:00:00Z", msg::kIsoInstant},
      {"2024-0a-01T00:00:00Z", msg::kVersionComponent}, {"2024-01-01T0 :00:00Z", msg::kVersionComponent},
      {"-024-01-01T00:00:00Z", msg::kVersionComponent}, {"2024-01-01T00:00:00+0a:00", msg::kVersionComponent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // An input that parses by mistake yields "accepted", which equals neither message and so fails
    // the row.
    EXPECT_EQ(JsonErrorMessage([&] { ParseIsoInstant(row.text); }), row.message);
  }
}

}  // namespace
}  // namespace hoistwarden
