/*
 * Supplies the file steps around a download that is written to a partial file first. A complete
 * partial file is renamed onto the destination, while a failure goes to discardFailedDownload,
 * which cleans up and raises the error again.
 */
#include "update/io/download_files.h"

#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "update/core/update_error.h"
#include "update/io/file_descriptor.h"
#include "update/io/update_transport_errors.h"

namespace glowmere::update {

void requireNonNegativeCap(qint64 maximumBytes) {
  if (maximumBytes < 0) {
    throw UpdateArgumentError(QStringLiteral("maximumBytes"), QStringLiteral("Must not be negative"),
                              QString::number(maximumBytes));
  }
}

QString partialPathOf(const QString& destination) {
  // Staying in the destination's folder keeps the later rename within one file system, which
  // rename requires.
  return destination + QStringLiteral(".part");
}

void createParentFolder(const QString& destination) {
  createDirectories(QFileInfo(destination).absolutePath());
}

void removeFileIfPresent(const QString& path) {
  if (::unlink(systemPath(path).constData()) != 0 && errno != ENOENT) {
    raiseFileSystemError(QStringLiteral("Cannot delete file"), path);
  }
}

void replaceWithPartial(const QString& partialPath, const QString& destination) {
  if (std::rename(systemPath(partialPath).constData(), systemPath(destination).constData()) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(destination), partialPath);
  }
}

void discardFailedDownload(const QString& partialPath, const QString& destination,
                           const std::exception_ptr& error) {
  // If this deletion fails, its error is raised in place of the download's.
  removeFileIfPresent(partialPath);
  try {
    // Rethrown to learn its type; errors other than the size limit leave through here and the
    // destination stays untouched.
    std::rethrow_exception(error);
  } catch (const UpdateDownloadSizeLimitException&) {
    removeFileIfPresent(destination);
    throw;
  }
}

}  // namespace glowmere::update
