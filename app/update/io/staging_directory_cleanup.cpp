#include "update/io/staging_directory_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/directory_tree_removal.h"
#include "update/io/file_descriptor.h"
#include "update/io/live_owner_lock.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "update/io/unsealed_leftover_cleanup.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

SystemTime sweptFolderModificationTime(const struct stat& status) {
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// A sealed stage of ours to delete, locked by the sweep until it is gone.
struct SealedStageCandidate {
  QString path;
  QString nonce;
  FileDescriptor lock;
};

// What the scan of the folder found and did: the sealed stages of ours still to delete, and the
// leftovers it removed or failed to remove.
struct SweepScan {
  std::vector<SealedStageCandidate> sealedStages;
  int leftoversRemoved = 0;
  std::vector<QString> failedPaths;
};

// What the sweep knows of the stages a pending install needs, their paths resolved.
struct NeededStagePaths {
  bool known = false;
  std::vector<QString> paths;

  explicit NeededStagePaths(const NeededStages& stages) : known(stages.has_value()) {
    for (const QString& stage : stages.value_or(std::vector<QString>{})) {
      if (std::optional<QString> resolved = resolveLinks(stage)) {
        paths.push_back(*std::move(resolved));
      }
    }
  }

  bool contains(const QString& path) const {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
};

// The user's own folders in `parent`: anything else (another user's folder, a link, a file) is never
// opened, so a folder planted in a shared parent cannot stall or mislead the sweep.
SweepScan scanSweptFolder(const QString& parent, SystemTime now, const NeededStagePaths& needed) {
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
      FileDescriptor lock = openDirectoryBelow(directory.get(), name, path);
      const LiveOwnerLockResult owner = takeLiveOwnerLock(lock.get(), directory.get(), name);
      if (owner == LiveOwnerLockResult::heldElsewhere) {
        continue;
      }
      // Without a lock to look at, the age says whether a running update could still use it.
      const bool unowned = owner == LiveOwnerLockResult::taken;
      const SystemTime modified = sweptFolderModificationTime(*status);
      if (isUnsealedLeftover(directory.get(), name, path)) {
        if (unowned || modified < now - kUnsealedLeftoverAge) {
          removeDirectoryTreeAt(directory.get(), name, path);
          ++scan.leftoversRemoved;
        }
        continue;
      }
      if (needed.contains(path) || ((!unowned || !needed.known) && modified >= now - kStaleStageAge)) {
        continue;
      }
      const QString nonce = text.mid(kStageFolderPrefix.size());
      if (readStagedUpdateProvenance(path).provenance.nonce == nonce) {
        scan.sealedStages.push_back({path, nonce, std::move(lock)});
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
    QString parent, NeededStages neededStages, StagingDirectoryCleanupSeams seams) {
  StagingDirectoryCleanupReport report;
  if (!seams.deleteStage) {
    seams.deleteStage = deleteOwnedStagingDirectory;
  }
  const SystemTime now = seams.clock();
  std::optional<SweepScan> scan = co_await runOnWorkerThread([&]() -> std::optional<SweepScan> {
    struct stat parentStatus {};
    if (::stat(systemPath(parent).constData(), &parentStatus) != 0 && errno == ENOENT) {
      return std::nullopt;
    }
    const std::optional<QString> resolved = resolveLinks(parent);
    return scanSweptFolder(resolved.value_or(parent), now, NeededStagePaths(neededStages));
  });
  if (!scan) {
    co_return report;
  }
  report.leftoversRemoved = scan->leftoversRemoved;
  report.failedPaths = std::move(scan->failedPaths);
  for (const SealedStageCandidate& stage : scan->sealedStages) {
    try {
      co_await seams.deleteStage(stage.nonce, parent, stage.path);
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
