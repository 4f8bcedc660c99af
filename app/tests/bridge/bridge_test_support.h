#pragma once

#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge_errors.h"
#include "fake_lumen/fake_lumen_state.h"
#include "lumen_wire.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace glowmere::engine::testing {

// The logger name under which the tests' stream listeners report their failures.
inline const QString kTestListener = QStringLiteral("glowmere.test.listener");

// Message objects built by a test, as an engine would post or return them. The builder owns
// every node until it is destroyed.
class CObjects {
 public:
  lumen_cobject* null();
  lumen_cobject* integer(std::int64_t value);
  lumen_cobject* integer32(std::int32_t value);
  lumen_cobject* real(double value);
  lumen_cobject* boolean(bool value);
  lumen_cobject* text(const std::string& value);
  lumen_cobject* list(std::initializer_list<lumen_cobject*> elements);
  lumen_cobject* list(const std::vector<lumen_cobject*>& elements);
  lumen_cobject* ofKind(std::int32_t kind);
  // Typed data of 32-bit floats and of unsigned 64-bit integers.
  lumen_cobject* float32s(const std::vector<float>& values);
  lumen_cobject* uint64s(const std::vector<std::uint64_t>& values);
  // [action, payload]
  lumen_cobject* reply(std::int64_t action, lumen_cobject* payload);

 private:
  lumen_cobject* node(std::int32_t kind);
  lumen_cobject* typed(std::int32_t kind, const void* values, std::size_t count, std::size_t size);

  std::deque<lumen_cobject> nodes_;
  std::deque<std::vector<lumen_cobject*>> arrays_;
  std::deque<std::string> texts_;
  std::deque<std::vector<std::uint8_t>> bytes_;
};

// The scripted fake engine library's state, reset to its defaults.
FakeLumenState& freshFakeState();

// Points the library search at a folder (the variable of the search) for one test.
class LibraryDirScope {
 public:
  explicit LibraryDirScope(const char* folder);
  ~LibraryDirScope();
  LibraryDirScope(const LibraryDirScope&) = delete;
  LibraryDirScope& operator=(const LibraryDirScope&) = delete;
};

// Posts from a thread of its own, as the engine does; returns the posting function's answer.
bool postFromEngineThread(const FakeLumenState& state, std::int64_t port, lumen_cobject* message);

// How long a wait for the event loop lasts before it gives up: long enough for a call to
// complete on a machine busy with other work, so only a call that hangs reaches it.
inline constexpr int kSpinLimitMs = 60000;
inline constexpr const char* kAwaitTimedOut = "the awaited call did not complete within the wait";

// Runs the event loop until `done` holds or the wait's limit passes.
bool spinUntil(const std::function<bool()>& done);

// The outcome of an awaited task: its value or its failure.
template <typename T>
struct Awaited {
  std::optional<T> value;
  std::exception_ptr failure;
  bool done = false;
};

// The coroutine holds the outcome with the waiting test: a task still running when the wait gives
// up completes into memory that is still there, not into the waiting function's finished frame.
template <typename T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Awaited<T>> result) {
  try {
    result->value.emplace(co_await task);
  } catch (...) {
    result->failure = std::current_exception();
  }
  result->done = true;
}

// Runs the event loop until the task completes. A task that does not complete within the wait
// fails, so a test never reads an unfinished call as a success.
template <typename T>
Awaited<T> awaitTask(QCoro::Task<T> task) {
  auto result = std::make_shared<Awaited<T>>();
  captureInto(std::move(task), result);
  if (!spinUntil([&result] { return result->done; })) {
    return Awaited<T>{std::nullopt, std::make_exception_ptr(std::runtime_error(kAwaitTimedOut)), false};
  }
  return std::move(*result);
}

// Calls made, each under its name, where nothing has initialised the process's bridge.
using NamedCalls = std::vector<std::pair<const char*, std::function<void()>>>;

// Expects every call to fail at once with the bridge's not-initialised error.
void expectNotInitialised(const NamedCalls& calls);

inline QCoro::Task<int> completion(QCoro::Task<void> task) {
  co_await task;
  co_return 0;
}

// Awaits a task without a result; `failure` is set when it failed.
inline Awaited<int> awaitVoid(QCoro::Task<void> task) {
  return awaitTask(completion(std::move(task)));
}

// The message of a failure, or "" when there is none.
QString failureMessage(const std::exception_ptr& failure);

template <typename Error>
bool holds(const std::exception_ptr& failure) {
  if (!failure) {
    return false;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const Error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace glowmere::engine::testing
