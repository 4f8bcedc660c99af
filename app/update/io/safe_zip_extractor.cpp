/*
 * Unpacks an archive on a worker thread in steps: a check of the file, a check of the listed
 * entries against the limits and the destination, writing into a temporary folder beside the
 * stage, and a merge into the stage. Sizes are tested as listed and again as decoded, so a false
 * listing is caught while writing. The merge comes after the last entry is complete, so a failure
 * or a stop before it leaves the stage's content unchanged.
 */
#include "update/io/safe_zip_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "update/core/update_error.h"
#include "update/io/archive_path.h"
#include "update/io/extracted_tree_merge.h"
#include "update/io/file_descriptor.h"
#include "update/io/limited_output_stream.h"
#include "update/io/live_owner_lock.h"
#include "update/io/unsealed_leftover_cleanup.h"
#include "update/io/update_work_checkpoint.h"
#include "update/io/worker_thread.h"
#include "update/io/zip_archive_reader.h"
#include "update/io/zip_messages.h"
#include "update/io/zip_preflight.h"

namespace glowmere::update {

namespace {

namespace fs = std::filesystem;

// The stage's own files; an archive may not carry them at its root.
const QString kControlNames[] = {QStringLiteral(".verna_lift_artifact.zip"),
                                 QStringLiteral(".verna_lift_release_manifest.json"),
                                 QStringLiteral(".verna_lift_stage_provenance.json")};

fs::path fsPath(const QString& path) {
  return fs::path(QFile::encodeName(path).toStdString());
}

QString joined(const QString& root, const QString& relative) {
  return QDir::cleanPath(root + QLatin1Char('/') + relative);
}

bool isWithin(const QString& path, const QString& root) {
  // The added slash keeps a sibling out: /a/stage2 is not within /a/stage. A root of / already
  // ends in one.
  return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

struct Limits {
  qint64 maxEntries;
  qint64 maxTotalBytes;
  qint64 maxEntryBytes;
};

// What the archive reader lists must keep to the limits and stay inside the destination.
void validateDecodedArchive(const std::vector<ZipArchiveEntry>& entries, const QString& destination,
                            const Limits& limits) {
  if (static_cast<qint64>(entries.size()) > limits.maxEntries) {
    throw UpdateFormatError(
        zip_message::tooManyEntries(static_cast<qint64>(entries.size()), limits.maxEntries));
  }
  qint64 total = 0;
  for (const ZipArchiveEntry& entry : entries) {
    if (entry.uncompressedSize < 0 || entry.uncompressedSize > limits.maxEntryBytes) {
      throw UpdateFormatError(zip_message::entryTooLarge(entry.name));
    }
    // Comparing with what is left avoids an overflowing sum: with 100 allowed and 70 counted, an
    // entry of 31 is refused and one of 30 passes.
    if (entry.uncompressedSize > limits.maxTotalBytes - total) {
      throw UpdateFormatError(zip_message::kCumulativeTooLarge);
    }
    total += entry.uncompressedSize;
    const QString path = normalizeArchivePath(entry.name);
    if (path.isEmpty()) {
      continue;
    }
    // Only a name at the root is reserved, in any letter case; docs/.verna_lift_artifact.zip
    // passes this test.
    if (!path.contains(QLatin1Char('/')) && std::find(std::begin(kControlNames), std::end(kControlNames),
                                                      path.toLower()) != std::end(kControlNames)) {
      throw UpdateFormatError(zip_message::reservedControlFile(entry.name));
    }
    if (entry.symbolicLink) {
      throw UpdateFormatError(zip_message::symbolicLink(entry.name));
    }
    if (!isWithin(joined(destination, path), destination)) {
      throw UpdateFormatError(zip_message::escapesStagingRoot(entry.name));
    }
  }
}

// The extraction's own folder beside the stage, created exclusively (mkdtemp) with mode 0700 under
// an unpredictable name, so nobody can plant it in a shared temporary folder beforehand, and locked
// as work of this process while it lives. It is removed when the extraction ends, whichever way it
// ends.
class TemporaryExtractionFolder {
 public:
  explicit TemporaryExtractionFolder(const QString& parent)
      : folder_(makeLockedTemporaryFolder(parent, kExtractionFolderPrefix)) {}

  // After a failure: what is raised is that failure, so an error of this removal is left unreported.
  ~TemporaryExtractionFolder() {
    // The member folder_ with its lock outlives this body, so the lock is still held while the
    // folder is deleted.
    if (!removed_) {
      std::error_code ignored;
      fs::remove_all(fsPath(folder_.path), ignored);
    }
  }

  // A copy's destructor would delete the folder while the other object still uses it.
  TemporaryExtractionFolder(const TemporaryExtractionFolder&) = delete;
  TemporaryExtractionFolder& operator=(const TemporaryExtractionFolder&) = delete;

  const QString& path() const { return folder_.path; }

  void remove() {
    std::error_code error;
    fs::remove_all(fsPath(folder_.path), error);
    if (error) {
      raiseFileSystemError(QStringLiteral("Cannot delete directory"), folder_.path, error.value());
    }
    // Set only after success: when the removal above fails, the destructor tries once more.
    removed_ = true;
  }

 private:
  LockedWorkFolder folder_;
  bool removed_ = false;
};

// Writes every entry below `root` in the reader's order; each file through its own limited output.
void writeEntries(ZipArchiveReader& reader, const std::vector<ZipArchiveEntry>& entries, const QString& root,
                  const Limits& limits, const ExtractionStop* stop) {
  qint64 written = 0;
  for (const ZipArchiveEntry& entry : entries) {
    const QString relative = normalizeArchivePath(entry.name);
    if (relative.isEmpty()) {
      continue;
    }
    const QString target = joined(root, relative);
    if (entry.directory) {
      createDirectories(target);
      continue;
    }
    // An archive may list a file without listing its folder first.
    createDirectories(QFileInfo(target).path());
    // O_NOFOLLOW makes the open fail if the target name is a link.
    BufferedFileOutput file(openFile(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, S_IRUSR | S_IWUSR),
                            target);
    // The smaller allowance wins: with 100 in total, 70 written and 50 per entry, this entry may
    // decode to 30 bytes.
    LimitedOutputStream output(file, std::min(limits.maxTotalBytes - written, limits.maxEntryBytes), stop);
    const ZipEntryDecoding decoding = reader.extract(entry, output);
    // Closing flushes the buffer, so a failed write of the last bytes is raised before the entry
    // counts as done.
    output.close();
    // An entry shorter than listed is refused as well as a longer one.
    if (decoding.overran || decoding.written != entry.uncompressedSize) {
      throw UpdateFormatError(zip_message::decodedSizeDiffers(entry.name));
    }
    written += decoding.written;
    reachUpdateWorkCheckpoint(UpdateWorkCheckpoint::extractedEntryWritten, target);
  }
}

}  // namespace

SafeZipExtractor::SafeZipExtractor(qint64 maxEntries, qint64 maxTotalBytes, qint64 maxEntryBytes)
    : maxEntries_(maxEntries), maxTotalBytes_(maxTotalBytes), maxEntryBytes_(maxEntryBytes) {}

void SafeZipExtractor::preflight(const QString& file, bool rejectSymlinks) const {
  preflightZipArchive(file, maxEntryBytes_, maxTotalBytes_, rejectSymlinks);
}

QCoro::Task<void> SafeZipExtractor::extract(QString file, QString destination, QString platform,
                                            std::shared_ptr<ExtractionStop> stop) const {
  if (platform == QStringLiteral("macos")) {
    throw UpdateUnsupportedError(zip_message::kMacosArchive);
  }
  // The copy lives in the coroutine's frame, so the worker does not depend on this extractor
  // outliving the task. The arguments are held there by value too.
  const SafeZipExtractor limits = *this;
  co_await runOnWorkerThread([&] {
    // Ends after the temporary folder is removed, so a stop that waits for it finds nothing left.
    const ExtractionStop::Running running(stop.get());
    limits.extractNow(file, destination, stop.get());
  });
}

void SafeZipExtractor::extractNow(const QString& file, const QString& destination,
                                  const ExtractionStop* stop) const {
  if (stop != nullptr) {
    stop->throwIfRequested();
  }
  preflight(file, true);
  const FileDescriptor archive = openFile(file, O_RDONLY);
  ZipArchiveReader reader(archive, file);
  const std::vector<ZipArchiveEntry> entries = reader.entries();
  const Limits limits{maxEntries_, maxTotalBytes_, maxEntryBytes_};
  // path() below gives the parent only if the stage path has no trailing slash; for /a/stage/ it
  // would give the stage itself.
  const QString stage = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
  // Runs before the first folder is created, so an archive refused here leaves no folder behind.
  validateDecodedArchive(entries, stage, limits);

  const QString parent = QFileInfo(stage).path();
  createDirectories(parent);
  TemporaryExtractionFolder temporary(parent);
  writeEntries(reader, entries, temporary.path(), limits, stop);
  createDirectories(stage);
  mergeExtractedTree(fsPath(temporary.path()), fsPath(stage));
  // Called here so that a failed removal is reported; the destructor would swallow it.
  temporary.remove();
}

}  // namespace glowmere::update
