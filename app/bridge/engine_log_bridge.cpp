/*
 * Feeds the engine's log stream into the app's log facility. The initializer opens the stream at
 * the engine's own maximum level, optionally adds an echo listener to the facility, and only then
 * listens. From there each record goes through the level mapping into the facility, and a stream
 * error becomes a severe record.
 */
#include "bridge/engine_log_bridge.h"

#include <QDateTime>

#include <exception>

#include "bridge/api/logging.h"
#include "bridge/bridge_errors.h"

namespace glowmere::engine {

namespace {

// Rethrowing is how the failure's type and text are recovered from the pointer, which must not be
// null.
void logStreamError(logging::LogFacility& facility, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    const QString text = describeFailure(failure);
    facility.log(QString::fromLatin1(kEngineLogBridgeLogger), logging::log_levels::kSevere, text,
                 logging::LogError{failureTypeName(failure), text, std::nullopt, nullptr});
  }
}

void echoRecord(std::ostream& echo, const logging::LogRecord& record) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(record.time.time_since_epoch());
  // The time is printed in local time, cut to whole milliseconds.
  const QString time = QDateTime::fromMSecsSinceEpoch(millis.count()).toString(Qt::ISODateWithMs);
  const QString logger = record.loggerName.isEmpty() ? QStringLiteral("root") : record.loggerName;
  echo << record.level.name << ": " << time.toStdString() << ": " << logger.toStdString() << ": "
       << record.message.toStdString() << '\n';
}

}  // namespace

logging::LogLevel mapEngineLogLevel(const QString& engineLevel) {
  // Upper-casing makes the match ignore case, so "warn" and "Warn" both map to warning.
  const QString level = engineLevel.toUpper();
  if (level == QLatin1String("TRACE")) {
    return logging::log_levels::kFiner;
  }
  if (level == QLatin1String("DEBUG")) {
    return logging::log_levels::kFine;
  }
  if (level == QLatin1String("WARN") || level == QLatin1String("WARNING")) {
    return logging::log_levels::kWarning;
  }
  if (level == QLatin1String("ERROR")) {
    return logging::log_levels::kSevere;
  }
  return logging::log_levels::kInfo;
}

StreamSubscription executeLumenInitializers(LoggingApi& api, logging::LogFacility& facility,
                                            std::ostream& echo) {
  const QString maxLevel = api.qxrootApiLoggingQxbInternalLoggingMaxLevel();
  LumenStream<QxbLogRecord> records = api.qxrootApiLoggingQxbInternalInitLogger(maxLevel);
  if (api.qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput()) {
    // Added before the stream is listened to, so that engine records logged from the start reach
    // the echo as well. The listener keeps a reference to the echo stream, which must outlive it.
    facility.subscribe([&echo](const logging::LogRecord& record) { echoRecord(echo, record); });
  }
  return records.listen(
      QString::fromLatin1(kEngineLogBridgeLogger),
      [&facility](const QxbLogRecord& record) {
        facility.log(record.tag, mapEngineLogLevel(record.level), record.message);
      },
      [&facility](const std::exception_ptr& error) { logStreamError(facility, error); });
}

}  // namespace glowmere::engine
