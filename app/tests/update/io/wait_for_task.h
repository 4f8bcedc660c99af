#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>

#include "await_task.h"

namespace glowmere::update::testing {

template <typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::optional<T>& result) {
  result.emplace(co_await std::move(task));
}

// Runs a task to its end in a nested event loop and gives its result or rethrows its exception.
template <typename T>
T waitForTask(QCoro::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    testing_support::awaitTask(std::move(task));
  } else {
    std::optional<T> result;
    testing_support::awaitTask(keepResult(std::move(task), result));
    return std::move(*result);
  }
}

}  // namespace glowmere::update::testing
