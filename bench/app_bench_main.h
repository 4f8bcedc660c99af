#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bridge/external_library.h"

// The main of an app benchmark program: the engine library is searched for in the build's folder,
// and the application object gives the bridge its event loop (a QApplication for widgets).
template <typename Application = QCoreApplication>
inline int runAppBenchmarks(int argc, char** argv) {
  qputenv(glowmere::engine::kLumenLibraryDirVariable, LUMEN_LIBRARY_DIR);
  Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
