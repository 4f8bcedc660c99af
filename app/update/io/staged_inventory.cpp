#include "update/io/staged_inventory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "update/core/json_reader.h"
#include "update/core/sha256_hasher.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

namespace {

constexpr qint64 kHashChunkBytes = 1024 * 1024;

// One open folder of the walk: the names in it still to visit and the inventory path its entries
// start with. The walk holds one of these per level, so one descriptor per level.
struct Level {
  FileDescriptor directory;
  std::vector<QByteArray> names;
  std::size_t next = 0;
  QByteArray prefix;
};

Level openLevel(FileDescriptor directory, QByteArray prefix, const QString& path) {
  std::vector<QByteArray> names = listDirectoryNames(directory.get(), path);
  return {std::move(directory), std::move(names), 0, std::move(prefix)};
}

// An inventory entry with its path as UTF-8 bytes, the form the order is defined on.
struct ListedEntry {
  std::string sortKey;
  StagedUpdateProvenanceEntry entry;
};

QString relativePathOf(const QByteArray& bytes) {
  if (!isStrictUtf8(bytes)) {
    throw UpdateFormatError(stage_message::kInvalidInventoryPathPrefix + QFile::decodeName(bytes));
  }
  const QString path = QString::fromUtf8(bytes);
  if (!isValidStageRelativePath(path)) {
    throw UpdateFormatError(stage_message::kInvalidInventoryPathPrefix + path);
  }
  return path;
}

// Opened without following a link and without blocking, so a FIFO swapped in after the status
// was read cannot hold the walk; the open file must still be a regular file.
StagedUpdateProvenanceEntry hashFile(int parent, const QByteArray& name, const QString& relative,
                                     const QString& path, QByteArray& buffer) {
  const FileDescriptor file(
      ::openat(parent, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    raiseFileSystemError(QStringLiteral("Cannot open file"), path);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot read file status"), path);
  }
  if (!S_ISREG(status.st_mode)) {
    throw UpdateFileSystemError(stage_message::kUnsupportedEntry, path);
  }
  Sha256Hasher hasher;
  qint64 length = 0;
  while (true) {
    const qint64 count = readAt(file, buffer.data(), kHashChunkBytes, length, path);
    hasher.update(QByteArrayView(buffer.constData(), count));
    length += count;
    if (count < kHashChunkBytes) {
      break;
    }
  }
  return {QStringLiteral("file"), length, relative, hasher.finishHex(), std::nullopt};
}

StagedUpdateProvenanceEntry linkEntry(int parent, const QByteArray& name, const QString& relative,
                                      const QString& path, qint64 targetLength) {
  QByteArray target(static_cast<qsizetype>(targetLength) + 1, Qt::Uninitialized);
  const ssize_t count =
      ::readlinkat(parent, name.constData(), target.data(), static_cast<size_t>(target.size()));
  if (count < 0) {
    raiseFileSystemError(QStringLiteral("Cannot read link"), path);
  }
  target.truncate(count);
  const QString text = QFile::decodeName(target).replace(u'\\', u'/');
  // A valid relative target has no "..", "." or leading slash, so it stays inside the stage.
  if (!isStrictUtf8(target) || !isValidStageRelativePath(text)) {
    throw UpdateFormatError(stage_message::kInvalidSymlinkTargetPrefix + text);
  }
  return {QStringLiteral("symlink"), 0, relative, std::nullopt, text};
}

}  // namespace

std::vector<StagedUpdateProvenanceEntry> inventoryCanonicalStage(const QString& canonicalRoot) {
  std::vector<ListedEntry> listed;
  std::vector<Level> levels;
  levels.push_back(openLevel(openDirectoryNoFollow(canonicalRoot), QByteArray(), canonicalRoot));
  QByteArray buffer(kHashChunkBytes, Qt::Uninitialized);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      levels.pop_back();
      continue;
    }
    const QByteArray name = level.names[level.next++];
    const int directory = level.directory.get();
    const QByteArray relativeBytes = level.prefix + name;
    const QString relative = relativePathOf(relativeBytes);
    if (relative == kStageProvenanceMarkerName) {
      continue;
    }
    const QString path = canonicalRoot + QLatin1Char('/') + relative;
    const std::optional<struct stat> status = statBelow(directory, name, path);
    if (!status) {
      raiseFileSystemError(QStringLiteral("Cannot read file status"), path, ENOENT);
    }
    StagedUpdateProvenanceEntry entry;
    if (S_ISDIR(status->st_mode)) {
      entry = {QStringLiteral("directory"), 0, relative, std::nullopt, std::nullopt};
      levels.push_back(openLevel(openDirectoryBelow(directory, name, path), relativeBytes + '/', path));
    } else if (S_ISREG(status->st_mode)) {
      entry = hashFile(directory, name, relative, path, buffer);
    } else if (S_ISLNK(status->st_mode)) {
      entry = linkEntry(directory, name, relative, path, status->st_size);
    } else {
      throw UpdateFileSystemError(stage_message::kUnsupportedEntry, path);
    }
    listed.push_back({relativeBytes.toStdString(), std::move(entry)});
  }
  // std::string compares its characters as unsigned values: UTF-8 byte order, a prefix first.
  std::sort(listed.begin(), listed.end(),
            [](const ListedEntry& left, const ListedEntry& right) { return left.sortKey < right.sortKey; });
  std::vector<StagedUpdateProvenanceEntry> entries;
  entries.reserve(listed.size());
  for (ListedEntry& item : listed) {
    entries.push_back(std::move(item.entry));
  }
  return entries;
}

QCoro::Task<std::vector<StagedUpdateProvenanceEntry>> takeStagedInventory(QString stageRoot) {
  const QString root = canonicalRealDirectory(stageRoot, stage_message::kStageRootLabel);
  // By reference: a lambda holding a copy would be destroyed twice when the walk fails (g++ 12).
  co_return co_await runOnWorkerThread([&root] { return inventoryCanonicalStage(root); });
}

}  // namespace glowmere::update
