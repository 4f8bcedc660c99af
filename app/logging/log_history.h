#pragma once

#include <cstddef>
#include <deque>

#include "logging/log_record.h"

namespace glowmere::logging {

// The most recent records of the app log, oldest first.
class LogHistory {
 public:
  static constexpr std::size_t kMaxLength = 2048;

  // Appends the record, then drops the oldest ones while more than kMaxLength are held.
  void add(const LogRecord& record);

  const std::deque<LogRecord>& records() const { return records_; }

 private:
  std::deque<LogRecord> records_;
};

// The app-wide history, empty at each start of the application.
LogHistory& logHistory();

}  // namespace glowmere::logging
