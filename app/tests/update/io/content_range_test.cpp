/*
 * Checks the reading of a Content-Range header value and the test of whether such a range
 * continues a partial download. Parsing gives no value for a text it refuses, rather than raising
 * an error.
 */
#include "update/io/content_range.h"

#include <gtest/gtest.h>

namespace glowmere::update {
namespace {

TEST(ContentRangeTest, ParsesOnlyTheBytesForm) {
  struct Row {
    const char* value;
    std::optional<ContentRange> range;
  };
  // 9223372036854775807 is the largest signed 64-bit number and is accepted as a total; a start
  // one above it is refused, not wrapped around. The unit must be lower-case and followed by a
  // blank.
  const Row rows[] = {
      {"bytes 1024-4095/4096", ContentRange{1024, 4095, 4096}},
      {"  bytes \t 0-0/1  ", ContentRange{0, 0, 1}},
      {"bytes 9223372036854775806-9223372036854775806/9223372036854775807",
       ContentRange{9223372036854775806, 9223372036854775806, 9223372036854775807}},
      {"bytes 9223372036854775808-1/2", std::nullopt},
      {"bytes 1-2/*", std::nullopt},
      {"bytes */4096", std::nullopt},
      {"bytes=1-2/3", std::nullopt},
      {"bytes1-2/3", std::nullopt},
      {"Bytes 1-2/3", std::nullopt},
      {"bytes -1-2/3", std::nullopt},
      {"bytes +1-2/3", std::nullopt},
      {"bytes 1-2/3, bytes 4-5/6", std::nullopt},
      {"bytes 1-2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const std::optional<ContentRange> parsed = ContentRange::parse(row.value);
    ASSERT_EQ(parsed.has_value(), row.range.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->start, row.range->start);
      EXPECT_EQ(parsed->end, row.range->end);
      EXPECT_EQ(parsed->total, row.range->total);
    }
  }
}

TEST(ContentRangeTest, ContinuesOnlyFromTheResumePointWithinTheTotal) {
  // The end is inclusive, so 4095 is the last valid end for a total of 4096. The refused ranges
  // start at the wrong byte, end before their start, or reach the total.
  EXPECT_TRUE((ContentRange{1024, 4095, 4096}.continues(1024)));
  EXPECT_TRUE((ContentRange{1024, 1024, 1025}.continues(1024)));
  EXPECT_FALSE((ContentRange{0, 4095, 4096}.continues(1024)));
  EXPECT_FALSE((ContentRange{1024, 1023, 4096}.continues(1024)));
  EXPECT_FALSE((ContentRange{1024, 4096, 4096}.continues(1024)));
}

}  // namespace
}  // namespace glowmere::update
