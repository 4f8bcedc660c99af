/*
 * Turns a failed update into one text, saves it as a file and then sends the same text to the
 * application log. The writer builds the text first, then finds and creates the folder, and
 * replaces the file through a temporary one beside it. The helpers raise when a step fails, and
 * only the writer swallows what they raise. Nothing is kept between calls.
 */
#include "update/client/update_failure_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "logging/logger.h"
#include "update/core/update_error.h"
#include "update/core/update_redaction.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

namespace {

QString logFolderPath() {
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (appData.isEmpty()) {
    throw UpdateStateError(QStringLiteral("The application-support folder is unknown."));
  }
  return appData + QLatin1Char('/') + kUpdateFailureLogFolder;
}

void createLogFolder(const QString& folder) {
  // mkdir makes one level only, so the parent must exist first. cleanPath folds the ".." in the
  // text alone, which works while the folder itself is still missing.
  createDirectories(QDir::cleanPath(folder + QStringLiteral("/..")));
  // A folder that already exists counts as success and keeps the mode it has.
  if (::mkdir(systemPath(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
    raiseFileSystemError(QStringLiteral("Cannot create directory"), folder);
  }
}

// Written beside the log and renamed over it, so the log is always one whole text.
void replaceFileDurably(const QString& path, const QByteArray& bytes) {
  // mkostemp writes the chosen name over the six X's in this buffer, so the rename and the unlink
  // below must use it, not the path it was built from.
  QByteArray pattern = systemPath(path + QStringLiteral(".XXXXXX"));
  FileDescriptor temporary(::mkostemp(pattern.data(), O_CLOEXEC));
  const QString temporaryPath = QFile::decodeName(pattern);
  if (!temporary.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot create file"), temporaryPath);
  }
  try {
    writeAll(temporary, bytes.constData(), bytes.size(), temporaryPath);
    // Flushed before the rename, or a crash could leave the log's name on a file whose bytes never
    // reached the disk.
    if (::fsync(temporary.get()) != 0) {
      raiseFileSystemError(QStringLiteral("Cannot flush file"), temporaryPath);
    }
    temporary.close(temporaryPath);
    if (std::rename(pattern.constData(), systemPath(path).constData()) != 0) {
      raiseFileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(path), temporaryPath);
    }
  } catch (const UpdateError&) {
    ::unlink(pattern.constData());
    throw;
  }
}

}  // namespace

QString updateFailureLogPath() {
  return logFolderPath() + QLatin1Char('/') + kUpdateFailureLogName;
}

QString updateFailureLogText(const UpdateFailureLogRecord& record, UpdateInstant failedAt) {
  QString text = QStringLiteral("Failed: ") + failedAt.toString() + QLatin1Char('\n');
  text += QStringLiteral("Error: ") + redactUpdateText(describeUpdateError(record.error)) + QLatin1Char('\n');
  if (record.pluginError) {
    text += QStringLiteral("Code: ") + redactUpdateText(record.pluginError->code) + QLatin1Char('\n');
    text += QStringLiteral("Details: ") + redactUpdateText(record.pluginError->details) + QLatin1Char('\n');
  }
  text += QLatin1Char('\n');
  text += record.report.toPlainText() + QLatin1Char('\n');
  return text;
}

void writeUpdateFailureLog(const UpdateFailureLogRecord& record, logging::LogFacility& facility) {
  try {
    const QString text = updateFailureLogText(record, UpdateInstant::now());
    const QString folder = logFolderPath();
    createLogFolder(folder);
    replaceFileDurably(folder + QLatin1Char('/') + kUpdateFailureLogName, text.toUtf8());
    // Comes last: a step that raises above skips it.
    logging::Logger(kUpdateLoggerName, facility).log(logging::log_levels::kWarning, text);
  } catch (const std::exception&) {
    // The failure log is a courtesy for support: failing to write it must not add a failure of its
    // own to the one being reported.
  }
}

}  // namespace glowmere::update
