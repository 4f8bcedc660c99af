#pragma once

#include <gmock/gmock.h>

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/lumen_lib_api.h"

// A row of engine_operations.h as a mock of its member.
#define GLOWMERE_ENGINE_MOCK(shape, result, name, parameters, arguments, entry, decoder, error, wrapper) \
  MOCK_METHOD(result, name, parameters, (override));

namespace glowmere::engine::testing {

// The fake engine: every operation of LumenLibApi as a mock, so page models and controllers are
// tested against the module interface they take, without the engine library. An asynchronous
// operation's action returns a task, for example one made by resolved(value).
class MockEngine : public LumenLibApi {
 public:
  GLOWMERE_ENGINE_OPERATIONS(GLOWMERE_ENGINE_MOCK)
};

// A task that completes with `value` when awaited.
template <typename T>
QCoro::Task<T> resolved(T value) {
  co_return value;
}

template <typename T>
[[noreturn]] T rethrown(const std::exception_ptr& error) {
  std::rethrow_exception(error);
}

// A task that fails with `error` when awaited.
template <typename T>
QCoro::Task<T> rejected(std::exception_ptr error) {
  co_return rethrown<T>(error);
}

}  // namespace glowmere::engine::testing
