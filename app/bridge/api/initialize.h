#pragma once

#include <qcoro/qcorotask.h>

// Module initialize: starting and stopping the engine.
namespace glowmere::engine {

// Starts the engine; called once per run right after start-up. Completes when the engine runs;
// fails with the engine's EngineException.
QCoro::Task<void> initializeEngine();

// Stops the engine; the exit request awaits it. Declares no engine error.
QCoro::Task<void> shutdownEngine();

}  // namespace glowmere::engine
