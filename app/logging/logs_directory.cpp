/*
 * Picks the log folder from the environment and joins its parts with the platform's separator.
 */
#include "logging/logs_directory.h"

#include <QDir>
#include <QStringList>

namespace glowmere::logging {

QString logsDirectory(const QProcessEnvironment& environment, const QString& tempFolder) {
  const auto joined = [](const QStringList& parts) { return parts.join(QDir::separator()); };
  // An unset variable reads as an empty string, so unset and empty both fall through to the next
  // choice.
  if (const QString base = environment.value("LOCALAPPDATA"); !base.isEmpty()) {
    return joined({base, "Brightfold Inc", "Glowmere", "logs"});
  }
  if (const QString base = environment.value("XDG_STATE_HOME"); !base.isEmpty()) {
    return joined({base, "Glowmere", "logs"});
  }
  if (const QString base = environment.value("HOME"); !base.isEmpty()) {
    // With HOME=/home/u this gives /home/u/.local/state/Glowmere/logs.
    return joined({base, ".local", "state", "Glowmere", "logs"});
  }
  return joined({tempFolder, "Glowmere", "logs"});
}

QString logsDirectory() {
  return logsDirectory(QProcessEnvironment::systemEnvironment(), QDir::tempPath());
}

}  // namespace glowmere::logging
