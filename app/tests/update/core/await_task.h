#pragma once

#include <qcoro/qcorotask.h>

namespace glowmere::update::testing_support {

// Runs the event loop until `task` completes and raises what it raised. (QCoro::waitFor would keep
// waiting for ever when the task fails.)
void awaitTask(QCoro::Task<void> task);

}  // namespace glowmere::update::testing_support
