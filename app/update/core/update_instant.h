#pragma once

#include <QString>
#include <cstdint>

namespace glowmere::update {

// A point in time as the release formats hold it: microseconds since 1970-01-01T00:00:00Z.
class UpdateInstant {
 public:
  constexpr UpdateInstant() = default;
  static constexpr UpdateInstant fromMicroseconds(std::int64_t microseconds) {
    UpdateInstant instant;
    instant.microseconds_ = microseconds;
    return instant;
  }

  // Reads an ISO-8601 date-time: a year of four to six digits with an optional sign, month and day
  // (hyphens optional), optionally a time after "T" or a blank (hours, then minutes, then seconds
  // with a fraction after "." or ","; colons optional), then optionally a zone: "Z" or "z", or a
  // signed offset of hours and optional minutes, with an optional blank before it. Without a zone
  // the time is local time of this machine. Fraction digits past the microseconds are cut off. Any
  // other text, a field out of range, or a date too far out to be held fails with the format error
  // "Invalid date format".
  static UpdateInstant parse(const QString& text);
  // The system clock's time now.
  static UpdateInstant now();

  std::int64_t microseconds() const noexcept { return microseconds_; }
  // YYYY-MM-DDTHH:MM:SS.mmmZ in UTC, three more digits of microseconds before the Z when they are
  // not zero; a year outside 0..9999 as a sign and six digits.
  QString toString() const;

  friend constexpr auto operator<=>(UpdateInstant, UpdateInstant) = default;

 private:
  std::int64_t microseconds_ = 0;
};

}  // namespace glowmere::update
