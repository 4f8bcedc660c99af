/*
 * Converts between ISO-8601 text and a count of microseconds since the start of 1970 in UTC.
 * Parsing matches one pattern, checks the range of the fields, turns them into seconds and scales
 * those to microseconds with overflow checks. A text with a zone goes through the calendar
 * arithmetic here, one without a zone through Qt's local time. Printing runs the same arithmetic
 * backwards.
 */
#include "update/core/update_instant.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <chrono>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (year 0 is 1 BC).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so a leap day comes last and the month lengths follow one
  // formula. January and February belong to the year before: 1970-01-01 is handled as part of
  // 1969.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Counts from 0 on 1 March. January has month index 10, so 1 January gives (153 * 10 + 2) / 5 +
  // 1 - 1 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of daysFromCivil. Day -1 becomes 719467, which is day 135079 of era 4, then year 369
// of that era and day 305 from March: 1969-12-31.
CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // The leap days are taken out before dividing by 365; otherwise days late in the era would fall
  // into the next year.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; parse tests it before calling this.
int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void failInvalid() {
  throw UpdateFormatError(QStringLiteral("Invalid date format"));
}

// Seconds from the epoch to a local wall-clock time of this machine, as the system's zone rules
// give it.
std::int64_t localSecondsSinceEpoch(std::int64_t year, int month, int day, int hour, int minute, int second) {
  // QDate counts years without a year 0.
  const QDate date(static_cast<int>(year <= 0 ? year - 1 : year), month, day);
  const QDateTime local(date, QTime(hour, minute, second), Qt::LocalTime);
  if (!local.isValid()) {
    failInvalid();
  }
  return local.toSecsSinceEpoch();
}

// An optional group that matched nothing reads as 0, so a date alone means midnight.
int field(const QRegularExpressionMatch& match, int group) {
  return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt();
}

}  // namespace

UpdateInstant UpdateInstant::now() {
  return fromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

UpdateInstant UpdateInstant::parse(const QString& text) {
  // The year takes up to six digits but gives some back when month and day need them: "20240229"
  // ends as 2024, 02 and 29.
  static const QRegularExpression kPattern(
      QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                     "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                     "( ?[zZ]| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
  const QRegularExpressionMatch match = kPattern.match(text);
  if (!match.hasMatch()) {
    failInvalid();
  }
  const std::int64_t year = match.capturedView(1).toLongLong();
  const int month = field(match, 2);
  const int day = field(match, 3);
  const int hour = field(match, 4);
  const int minute = field(match, 5);
  const int second = field(match, 6);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    failInvalid();
  }
  // Digits past the sixth are cut off, not rounded.
  const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
  // A fraction of "5" was padded to "500000", so it counts as half a second; no fraction gives 0.
  const std::int64_t fractionMicroseconds = fraction.toLongLong();

  std::int64_t seconds = 0;
  if (match.capturedView(8).isEmpty()) {
    seconds = localSecondsSinceEpoch(year, month, day, hour, minute, second);
  } else {
    std::int64_t offsetSeconds = 0;
    if (!match.capturedView(9).isEmpty()) {
      const int offsetHours = field(match, 10);
      const int offsetMinutes = field(match, 11);
      if (offsetHours > 23 || offsetMinutes > 59) {
        failInvalid();
      }
      // The offset is how far the zone is ahead of UTC, so it is subtracted below: 12:00+02:00 has
      // 7200 seconds and becomes 10:00 UTC.
      offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    seconds =
        daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second - offsetSeconds;
  }
  std::int64_t microseconds = 0;
  // The pattern admits years that 64 bits of microseconds cannot hold, about 292000 years either
  // side of 1970. Year 999999 fails here instead of wrapping.
  if (__builtin_mul_overflow(seconds, kMicrosecondsPerSecond, &microseconds) ||
      __builtin_add_overflow(microseconds, fractionMicroseconds, &microseconds)) {
    failInvalid();
  }
  return fromMicroseconds(microseconds);
}

QString UpdateInstant::toString() const {
  // Division rounding down, so instants before 1970 fall on the right day.
  std::int64_t seconds = microseconds_ / kMicrosecondsPerSecond;
  std::int64_t fraction = microseconds_ % kMicrosecondsPerSecond;
  // One microsecond before 1970 gives fraction 999999 and second -1, then second 86399 of day -1,
  // and prints as 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += kMicrosecondsPerSecond;
    --seconds;
  }
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t secondOfDay = seconds % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civilFromDays(days);
  // Year 12345 is written +012345 and year -1 is written -000001, both forms that parse accepts.
  const QString year =
      date.year >= 0 && date.year <= 9999
          ? QStringLiteral("%1").arg(date.year, 4, 10, QLatin1Char('0'))
          : (date.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                QStringLiteral("%1").arg(date.year < 0 ? -date.year : date.year, 6, 10, QLatin1Char('0'));
  QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                     .arg(year)
                     .arg(date.month, 2, 10, QLatin1Char('0'))
                     .arg(date.day, 2, 10, QLatin1Char('0'))
                     .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                     .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'))
                     .arg(fraction / 1000, 3, 10, QLatin1Char('0'));
  if (fraction % 1000 != 0) {
    text += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
  }
  return text + QLatin1Char('Z');
}

}  // namespace glowmere::update
