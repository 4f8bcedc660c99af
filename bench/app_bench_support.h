#pragma once

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>

#include "bridge/lumen_lib.h"

// What the app benchmarks share: running the bridge's tasks to their end on the UI thread, the
// engine stand-in started once per program, and a window on screen before the measuring starts.

// Runs the event loop until the task has finished and answers its value.
template <typename T>
T awaited(QCoro::Task<T> task) {
  std::optional<T> value;
  auto runner = [](QCoro::Task<T> running, std::optional<T>& out) -> QCoro::Task<> {
    out = co_await std::move(running);
  }(std::move(task), value);
  while (!value) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return std::move(*value);
}

inline void awaitedVoid(QCoro::Task<> task) {
  bool done = false;
  auto runner = [](QCoro::Task<> running, bool& finished) -> QCoro::Task<> {
    co_await std::move(running);
    finished = true;
  }(std::move(task), done);
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The engine stand-in, loaded and its engine initialised on first use.
inline glowmere::engine::LumenLibApiImpl& standIn() {
  static glowmere::engine::LumenLibApiImpl& api = []() -> glowmere::engine::LumenLibApiImpl& {
    glowmere::engine::LumenLib& lib = glowmere::engine::LumenLib::instance();
    awaitedVoid(lib.init());
    awaitedVoid(lib.api().qxrootApiInitializeInitializeEngine());
    return lib.api();
  }();
  return api;
}

// Shows the window and returns once it is on screen and its first paint is done.
inline void waitExposed(QWidget& widget) {
  widget.show();
  while (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QApplication::processEvents();
}
