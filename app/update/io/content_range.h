#pragma once

#include <QByteArray>
#include <optional>

namespace glowmere::update {

// A Content-Range response header: bytes start to end (inclusive) of total.
struct ContentRange {
  qint64 start;
  qint64 end;
  qint64 total;

  // The header value trimmed and matched against "bytes <start>-<end>/<total>" (white space after
  // the word, decimal digits that fit a signed 64-bit integer); nothing when it does not match.
  static std::optional<ContentRange> parse(const QByteArray& value);
  // Starts at `resumeFrom`, ends at or after its start and before the total.
  bool continues(qint64 resumeFrom) const { return start == resumeFrom && end >= start && end < total; }
};

}  // namespace glowmere::update
