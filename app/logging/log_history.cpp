/*
 * Holds a bounded queue of records: with 2048 held, a new one pushes out the oldest.
 */
#include "logging/log_history.h"

namespace glowmere::logging {

void LogHistory::add(const LogRecord& record) {
  records_.push_back(record);
  while (records_.size() > kMaxLength) {
    records_.pop_front();
  }
}

LogHistory& logHistory() {
  static LogHistory history;
  return history;
}

}  // namespace glowmere::logging
