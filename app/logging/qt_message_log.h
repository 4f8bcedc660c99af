#pragma once

#include <QtGlobal>

#include "logging/log_facility.h"

namespace glowmere::logging {

// While it lives, every message of the toolkit's message functions (qDebug, qInfo, qWarning,
// qCritical and their categorised forms) becomes a record of `facility`, under its category's name
// ("default" for uncategorised ones), at FINE for debug, INFO for info, WARNING for warning and
// SEVERE for critical and fatal, so whatever the application reports reaches the app log. The handler
// installed before keeps receiving every message too, and is put back when this goes. The log is used on one
// thread: messages from other threads reach it through that thread's event loop. One at a time per process.
class QtMessageLog {
 public:
  explicit QtMessageLog(LogFacility& facility = LogFacility::instance());
  ~QtMessageLog();
  QtMessageLog(const QtMessageLog&) = delete;
  QtMessageLog& operator=(const QtMessageLog&) = delete;
};

}  // namespace glowmere::logging
