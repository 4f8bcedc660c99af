/*
 * Converts between ISO-8601 text and a count of seconds since 1970 in UTC plus microseconds,
 * without the C time functions or a time zone database. Parsing checks the fixed separators, reads
 * and range-checks the fields, then turns the date into a day number and subtracts the zone
 * offset. Formatting goes the other way, splitting the seconds into day and time of day with floor
 * division so that instants before 1970 work too. The two day conversions are inverses and share
 * the same shifted calendar, so they must change together.
 */
#include "core/iso_instant.h"

#include <cstdio>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "core/semantic_version.h"

namespace hoistwarden {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

[[noreturn]] void ThrowInvalidInstant() {
  throw JsonError(descriptor_message::kIsoInstant);
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be 1 to 12, since it indexes the table directly.
std::int64_t DaysInMonth(std::int64_t year, std::int64_t month) {
  constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar (eras of 400 years).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero; taking off 399 first makes it round down, so year -1 lands in
  // era -1.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May.
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Moves day 0 from 0000-03-01 to 1970-01-01, which without the subtraction comes out as 719468.
  return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365: day 1460, the leap day ending the fourth year,
  // gives 1459 / 365 = 3, where a plain division would give 4.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Undoes the month formula: day 30 gives 152 / 153 = 0, March, and day 31 gives 157 / 153 = 1,
  // April.
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Rounds down for a positive divisor: second -1 belongs to day -1, so it prints as 23:59:59 on
// 1969-12-31.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

std::int64_t ReadField(std::string_view text, std::size_t position, std::size_t length) {
  return ParseSemanticVersionComponent(text.substr(position, length));
}

bool IsDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// The zone after the time and fraction, as an offset in seconds east of UTC.
std::int64_t ParseZoneOffset(std::string_view zone) {
  if (zone == "Z") {
    return 0;
  }
  // The length is tested first so the indexes stay in bounds; a missing zone arrives as an empty
  // view and is refused here.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
    ThrowInvalidInstant();
  }
  const std::int64_t hours = ReadField(zone, 1, 2);
  const std::int64_t minutes = ReadField(zone, 4, 2);
  if (hours > 23 || minutes > 59) {
    ThrowInvalidInstant();
  }
  const std::int64_t offset = hours * 3600 + minutes * 60;
  return zone[0] == '-' ? -offset : offset;
}

}  // namespace

IsoInstant ParseIsoInstant(std::string_view text) {
  // Twenty is the 19 characters of date and time plus at least one for the zone, which also keeps
  // text[19] below in bounds.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    ThrowInvalidInstant();
  }
  const std::int64_t year = ReadField(text, 0, 4);
  const std::int64_t month = ReadField(text, 5, 2);
  const std::int64_t day = ReadField(text, 8, 2);
  const std::int64_t hour = ReadField(text, 11, 2);
  const std::int64_t minute = ReadField(text, 14, 2);
  const std::int64_t second = ReadField(text, 17, 2);
  // The month range is tested before DaysInMonth uses it. A leap second, written as 60, is
  // refused.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    ThrowInvalidInstant();
  }

  std::size_t position = 19;
  std::int32_t microseconds = 0;
  if (text[position] == '.') {
    ++position;
    const std::size_t digits_start = position;
    while (position < text.size() && IsDigit(text[position])) {
      // Later digits are still consumed, so that the zone is found after them, but add nothing.
      if (position - digits_start < 6) {
        microseconds = microseconds * 10 + (text[position] - '0');
      }
      ++position;
    }
    const std::size_t digits = position - digits_start;
    if (digits == 0) {
      ThrowInvalidInstant();
    }
    // Scales a short fraction to microseconds: ".5" reads as 5 and becomes 500000.
    for (std::size_t filled = digits; filled < 6; ++filled) {
      microseconds *= 10;
    }
  }
  const std::int64_t offset = ParseZoneOffset(text.substr(position));

  const std::int64_t seconds_of_day = hour * 3600 + minute * 60 + second;
  // Local time minus its offset is UTC: 01:00:00+01:00 on 1970-01-01 gives 3600 - 3600 = 0.
  return {DaysFromCivil(year, month, day) * kSecondsPerDay + seconds_of_day - offset, microseconds};
}

std::string FormatIsoInstant(const IsoInstant& instant) {
  const std::int64_t days = FloorDiv(instant.epochSeconds, kSecondsPerDay);
  const std::int64_t seconds_of_day = instant.epochSeconds - days * kSecondsPerDay;
  const CivilDate date = CivilFromDays(days);
  const bool whole_milliseconds = instant.microseconds % 1000 == 0;
  char buffer[64];
  // The star takes the fraction's width from the arguments: 120000 microseconds print as ".120",
  // 120001 as ".120001".
  const int length = std::snprintf(
      buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%0*dZ",
      static_cast<long long>(date.year), static_cast<long long>(date.month), static_cast<long long>(date.day),
      static_cast<long long>(seconds_of_day / 3600), static_cast<long long>(seconds_of_day / 60 % 60),
      static_cast<long long>(seconds_of_day % 60), whole_milliseconds ? 3 : 6,
      whole_milliseconds ? instant.microseconds / 1000 : instant.microseconds);
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace hoistwarden
