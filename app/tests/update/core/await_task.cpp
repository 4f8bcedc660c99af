/*
 * Lets ordinary test code run a coroutine to its end: settle awaits the task and records its
 * outcome in awaitTask's locals, and awaitTask runs an event loop until then and rethrows a stored
 * error.
 */
#include "await_task.h"

#include <QEventLoop>
#include <exception>

namespace glowmere::update::testing_support {

namespace {

QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

}  // namespace

void awaitTask(QCoro::Task<void> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  const QCoro::Task<void> settled = settle(std::move(task), error, done, loop);
  // A task that finishes without suspending has already called quit, which does nothing for a loop
  // started later, so exec would never return.
  if (!done) {
    loop.exec();
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

}  // namespace glowmere::update::testing_support
