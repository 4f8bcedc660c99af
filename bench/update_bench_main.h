#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <exception>
#include <optional>

#include <QCoroTask>

// The main of an update client benchmark: the application object gives the awaited work its event
// loop.
inline int runUpdateBenchmarks(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Runs a task to its end in a nested event loop; the text of what it raised, if anything.
inline std::optional<QString> runToEnd(QCoro::Task<void> task) {
  std::optional<QString> failure;
  auto guarded = [&]() -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
  };
  QCoro::waitFor(guarded());
  return failure;
}
