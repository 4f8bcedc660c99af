#pragma once

#include <QString>
#include <memory>

#include <QCoroTask>

#include "update/io/extraction_stop.h"

namespace glowmere::update {

// Unpacks a verified ZIP release into the stage so that no entry can leave the stage, take the
// place of one of its control files, create a link, write more than the limits allow, or end with
// another size than its metadata declares. Entries are written into a fresh temporary folder beside
// the stage and moved in only when all are written, so a failed extraction leaves the stage as it
// was. Unix permission bits in the archive are not applied.
class SafeZipExtractor {
 public:
  static constexpr qint64 kMaxEntries = 100000;
  static constexpr qint64 kMaxTotalBytes = qint64{8} * 1024 * 1024 * 1024;
  static constexpr qint64 kMaxEntryBytes = qint64{4} * 1024 * 1024 * 1024;

  explicit SafeZipExtractor(qint64 maxEntries = kMaxEntries, qint64 maxTotalBytes = kMaxTotalBytes,
                            qint64 maxEntryBytes = kMaxEntryBytes);

  // The structural check of the archive with this extractor's limits.
  void preflight(const QString& file, bool rejectSymlinks = false) const;

  // Extracts `file` below `destination` on a worker thread. An empty platform counts as "windows";
  // "macos" is refused with the unsupported-operation error. Once `stop` is requested the extraction
  // ends at its next write with "The update was cancelled.", its temporary folder removed.
  QCoro::Task<void> extract(QString file, QString destination, QString platform,
                            std::shared_ptr<ExtractionStop> stop = nullptr) const;

  qint64 maxEntries() const { return maxEntries_; }
  qint64 maxTotalBytes() const { return maxTotalBytes_; }
  qint64 maxEntryBytes() const { return maxEntryBytes_; }

 private:
  void extractNow(const QString& file, const QString& destination, const ExtractionStop* stop) const;

  qint64 maxEntries_;
  qint64 maxTotalBytes_;
  qint64 maxEntryBytes_;
};

}  // namespace glowmere::update
