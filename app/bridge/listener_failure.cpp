/*
 * Contains exceptions thrown by listener callbacks: they are caught, described and logged at
 * severe level, so the caller carries on.
 */
#include "bridge/listener_failure.h"

#include "bridge/bridge_errors.h"
#include "logging/logger.h"

namespace glowmere::engine {

// The pointer must not be null, since it is rethrown to find its type. Exceptions not derived from
// std::exception carry no readable text and get a fixed one.
logging::LogError logErrorOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return {failureTypeName(error), describeFailure(error), std::nullopt, nullptr};
  } catch (...) {
    return {QStringLiteral("Exception"), QStringLiteral("an exception of an unknown type"), std::nullopt,
            nullptr};
  }
}

void callListener(const QString& loggerName, const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    logging::Logger(loggerName)
        .log(logging::log_levels::kSevere, messages::listenerFailed(), logErrorOf(std::current_exception()));
  }
}

QString messages::listenerFailed() {
  return QStringLiteral("Listener failed");
}

QString messages::streamItemSkipped() {
  return QStringLiteral("Skipped a stream item that failed; the stream goes on");
}

}  // namespace glowmere::engine
