#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>

namespace glowmere::update::testing {

// Runs a task to its end in a nested event loop and gives its result or rethrows its exception.
// (QCoro::waitFor alone never returns when the task ends with an exception.)
template <typename T>
T waitForTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    auto guarded = [&]() -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
    };
    QCoro::waitFor(guarded());
    if (error) {
      std::rethrow_exception(error);
    }
  } else {
    auto guarded = [&]() -> QCoro::Task<std::optional<T>> {
      try {
        co_return co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
        co_return std::nullopt;
      }
    };
    std::optional<T> result = QCoro::waitFor(guarded());
    if (error) {
      std::rethrow_exception(error);
    }
    return std::move(*result);
  }
}

}  // namespace glowmere::update::testing
