/*
 * Sweeps old stage folders out of one parent folder. It lists the folders that bear the stage
 * prefix, then takes them one at a time through an age check, a match between folder name and
 * provenance nonce, and the deletion step. Each stage has its own error handling, so one bad stage
 * does not end the sweep. The deletions are awaited in turn, not run side by side.
 */
#include "src/io/stale_stage_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <optional>

#include "src/core/staged_update_provenance.h"
#include "src/core/update_error.h"
#include "src/io/directory_handles.h"
#include "src/io/file_descriptor.h"
#include "src/io/owned_stage_deletion.h"
#include "src/io/owned_staging_directory.h"
#include "src/io/stage_provenance_marker.h"

namespace glowmere::update {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

SystemTime modificationTimeOf(const struct stat& status) {
  // The cast is needed because the system clock's tick may be coarser than a nanosecond; the rest
  // is cut off.
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// The names of the candidate stages: folders (not links to folders) named with the stage prefix.
std::vector<QString> listStageFolders(const QString& parent) {
  FileDescriptor directory(::open(systemPath(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open directory"), parent);
  }
  std::vector<QString> folders;
  for (const QByteArray& name : listDirectoryNames(directory.get(), parent)) {
    const QString text = QFile::decodeName(name);
    if (!text.startsWith(kStageFolderPrefix)) {
      continue;
    }
    const QString path = parent + QLatin1Char('/') + text;
    const std::optional<struct stat> status = statBelow(directory.get(), name, path);
    // An entry without a status is passed over, as is anything that is not a folder.
    if (status && S_ISDIR(status->st_mode)) {
      folders.push_back(path);
    }
  }
  return folders;
}

}  // namespace

QCoro::Task<StagingDirectoryCleanupReport> cleanupStaleVernaLiftStagingDirectories(
    QString parent, StaleStageSweepSeams seams) {
  StagingDirectoryCleanupReport report;
  struct stat parentStatus {};
  // Other failures fall through to the listing, which raises its own error if the parent cannot be
  // opened.
  if (::stat(systemPath(parent).constData(), &parentStatus) != 0 && errno == ENOENT) {
    co_return report;
  }
  if (!seams.deleteStage) {
    seams.deleteStage = deleteOwnedStagingDirectory;
  }
  // Taken once, so a long sweep does not let younger stages grow old enough on the way.
  const SystemTime cutoff = seams.clock() - kStaleStageAge;
  for (const QString& listed : listStageFolders(parent)) {
    const std::optional<QString> folder = resolveLinks(listed);
    if (!folder) {
      continue;
    }
    try {
      struct stat status {};
      if (::stat(systemPath(*folder).constData(), &status) != 0) {
        raiseFileSystemError(QStringLiteral("Cannot read file status"), *folder);
      }
      const QString name = folder->mid(folder->lastIndexOf(u'/') + 1);
      // A stage exactly 7 days old stays; it must be older than the cutoff. The prefix is tested
      // again because the resolved path can end in another name than the listed one.
      if (modificationTimeOf(status) >= cutoff || !name.startsWith(kStageFolderPrefix)) {
        continue;
      }
      const QString nonce = name.mid(kStageFolderPrefix.size());
      // The nonce is what follows the prefix in the folder name. A valid marker copied into a
      // folder of another name therefore does not qualify it for deletion.
      if (readStagedUpdateProvenance(*folder).provenance.nonce != nonce) {
        continue;
      }
      co_await seams.deleteStage(nonce, parent, *folder);
      // Reached only when the deletion did not throw.
      ++report.deletedCount;
    } catch (const UpdateFormatError&) {
      // Not a stage of this application, or one changed after sealing: it stays, unreported.
      continue;
    } catch (const UpdateFileSystemError&) {
      report.failedPaths.push_back(listed);
    }
  }
  co_return report;
}

}  // namespace glowmere::update
