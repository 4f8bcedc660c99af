#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace glowmere::logging {

// The log folder, from the first of LOCALAPPDATA, XDG_STATE_HOME and HOME that is set and not
// empty, else under the temporary folder. Does not create it.
QString logsDirectory(const QProcessEnvironment& environment, const QString& tempFolder);

// The log folder of this process's environment.
QString logsDirectory();

}  // namespace glowmere::logging
