#include "logging/qt_message_log.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>

#include "logging/log_level.h"

namespace glowmere::logging {
namespace {

// Where the handler sends messages: set and cleared on the log's thread, read on any thread.
struct Route {
  std::atomic<LogFacility*> facility{nullptr};
  std::atomic<QThread*> thread{nullptr};
  std::atomic<QtMessageHandler> previous{nullptr};
};

Route route;

LogLevel logLevelOfQtMessage(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return log_levels::kFine;
    case QtInfoMsg:
      return log_levels::kInfo;
    case QtWarningMsg:
      return log_levels::kWarning;
    case QtCriticalMsg:
    case QtFatalMsg:
      return log_levels::kSevere;
  }
  return log_levels::kSevere;
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (const QtMessageHandler previous = route.previous.load()) {
    previous(type, context, message);
  }
  LogFacility* const facility = route.facility.load();
  // A message raised while the log itself handles one (a failing file write, say) goes to the
  // previous handler only, so logging never recurses into itself.
  thread_local bool handling = false;
  if (facility == nullptr || handling) {
    return;
  }
  handling = true;
  const QString logger = QString::fromUtf8(context.category != nullptr ? context.category : "default");
  const LogLevel level = logLevelOfQtMessage(type);
  if (QThread::currentThread() == route.thread.load()) {
    facility->log(logger, level, message);
  } else if (QCoreApplication* application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application,
        [logger, level, message] {
          // Read again on the log's thread: the route may have closed meanwhile.
          if (LogFacility* const now = route.facility.load()) {
            now->log(logger, level, message);
          }
        },
        Qt::QueuedConnection);
  }
  handling = false;
}

}  // namespace

QtMessageLog::QtMessageLog(LogFacility& facility) {
  LogFacility* none = nullptr;
  if (!route.facility.compare_exchange_strong(none, &facility)) {
    throw std::logic_error("the toolkit's messages are already routed into a log");
  }
  route.thread.store(QThread::currentThread());
  route.previous.store(qInstallMessageHandler(logQtMessage));
}

QtMessageLog::~QtMessageLog() {
  route.facility.store(nullptr);
  qInstallMessageHandler(route.previous.exchange(nullptr));
}

}  // namespace glowmere::logging
