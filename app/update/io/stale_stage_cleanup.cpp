/*
 * Sweeps abandoned update folders out of a temporary folder in two phases. A worker thread lists
 * the folder, removes old unsealed leftovers at once and collects old sealed stages whose marker
 * matches their name. The coroutine then hands those stages one by one to the deletion in `seams`.
 * Both phases feed one report: format errors pass in silence, file-system errors on a folder
 * become failed paths.
 */
#include "update/io/stale_stage_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <optional>

#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/directory_tree_removal.h"
#include "update/io/file_descriptor.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "update/io/unsealed_leftover_cleanup.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// Both parts are added before the cast to the clock's own tick, so a fraction of a second counts:
// 10 s and 500,000,000 ns give 10.5 s after the epoch.
SystemTime sweptFolderModificationTime(const struct stat& status) {
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

struct SealedStageCandidate {
  QString path;
  QString nonce;
};

// What the scan of the folder found and did: the old sealed stages of ours still to delete, and the
// leftovers it removed or failed to remove.
struct SweepScan {
  std::vector<SealedStageCandidate> sealedStages;
  int leftoversRemoved = 0;
  std::vector<QString> failedPaths;
};

// The user's own folders in `parent`: anything else (another user's folder, a link, a file) is never
// opened, so a folder planted in a shared parent cannot stall or mislead the sweep.
SweepScan scanSweptFolder(const QString& parent, SystemTime now) {
  SweepScan scan;
  FileDescriptor directory(::open(systemPath(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open directory"), parent);
  }
  const uid_t user = ::geteuid();
  for (const QByteArray& name : listDirectoryNames(directory.get(), parent)) {
    const QString text = QFile::decodeName(name);
    if (!text.startsWith(kStageFolderPrefix) && !text.startsWith(kCheckFolderPrefix) &&
        !text.startsWith(kExtractionFolderPrefix)) {
      continue;
    }
    const QString path = parent + QLatin1Char('/') + text;
    try {
      const std::optional<struct stat> status = statBelow(directory.get(), name, path);
      if (!status || !S_ISDIR(status->st_mode) || status->st_uid != user) {
        continue;
      }
      const SystemTime modified = sweptFolderModificationTime(*status);
      // Age is tested first, so a younger stage is not opened to look for its marker. A check
      // folder 30 hours old goes here; a sealed stage of that age falls through and is kept by the
      // 7-day test.
      if (modified < now - kUnsealedLeftoverAge && isUnsealedLeftover(directory.get(), name, path)) {
        removeDirectoryTreeAt(directory.get(), name, path);
        ++scan.leftoversRemoved;
        continue;
      }
      if (modified >= now - kStaleStageAge || !text.startsWith(kStageFolderPrefix)) {
        continue;
      }
      const QString nonce = text.mid(kStageFolderPrefix.size());
      // The marker must carry the nonce that the folder's name ends with, so a marker copied in
      // from another stage does not qualify this one.
      if (readStagedUpdateProvenance(path).provenance.nonce == nonce) {
        scan.sealedStages.push_back({path, nonce});
      }
    } catch (const UpdateFormatError&) {
      // Not a stage of this application, or one changed after sealing: it stays, unreported.
      continue;
    } catch (const UpdateFileSystemError&) {
      scan.failedPaths.push_back(path);
    }
  }
  return scan;
}

}  // namespace

QCoro::Task<StagingDirectoryCleanupReport> cleanupStaleVernaLiftStagingDirectories(
    QString parent, StaleStageSweepSeams seams) {
  StagingDirectoryCleanupReport report;
  if (!seams.deleteStage) {
    seams.deleteStage = deleteOwnedStagingDirectory;
  }
  // Read once, before the worker starts, so that both age limits count from the same moment
  // however long the scan takes.
  const SystemTime now = seams.clock();
  // The lambda may capture by reference because the coroutine's frame keeps `parent` and `now`
  // alive until the worker has finished.
  std::optional<SweepScan> scan = co_await runOnWorkerThread([&]() -> std::optional<SweepScan> {
    struct stat parentStatus {};
    // Only ENOENT means a missing parent; after another failure the scan still runs, and its own
    // open decides.
    if (::stat(systemPath(parent).constData(), &parentStatus) != 0 && errno == ENOENT) {
      return std::nullopt;
    }
    const std::optional<QString> resolved = resolveLinks(parent);
    return scanSweptFolder(resolved.value_or(parent), now);
  });
  if (!scan) {
    co_return report;
  }
  report.leftoversRemoved = scan->leftoversRemoved;
  report.failedPaths = std::move(scan->failedPaths);
  for (const SealedStageCandidate& stage : scan->sealedStages) {
    try {
      co_await seams.deleteStage(stage.nonce, parent, stage.path);
      // Reached only when the awaited deletion did not throw, so the count holds completed
      // deletions.
      ++report.deletedCount;
    } catch (const UpdateFormatError&) {
      continue;
    } catch (const UpdateFileSystemError&) {
      report.failedPaths.push_back(stage.path);
    }
  }
  co_return report;
}

}  // namespace glowmere::update
