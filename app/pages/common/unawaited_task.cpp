/*
 * Starts a task in a detached coroutine that catches whatever it throws and logs it.
 */
#include "pages/common/unawaited_task.h"

#include <exception>

#include "bridge/listener_failure.h"
#include "logging/logger.h"

namespace glowmere {

void runUnawaited(QCoro::Task<> task, QString loggerName, QString operation) {
  // Parameters, not captures: the coroutine frame keeps its own copies, while captures would die
  // with this temporary lambda.
  [](QCoro::Task<> running, QString logger, QString what) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      co_await std::move(running);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      logging::Logger(logger).log(logging::log_levels::kWarning, what + QStringLiteral(" failed."),
                                  engine::logErrorOf(failure));
    }
  }(std::move(task), std::move(loggerName), std::move(operation));
}

}  // namespace glowmere
