#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace glowmere {

// Lets a page operation run on without anyone awaiting it. Nobody is there to receive its failure,
// so the failure is logged as a warning under `loggerName`, naming `operation`.
void runUnawaited(QCoro::Task<> task, QString loggerName, QString operation);

}  // namespace glowmere
