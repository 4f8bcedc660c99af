#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "update/install/update_recovery_store.h"

namespace glowmere::update {

// The marker as one file, "pending-install-stable.json" in the application's data folder under
// "verna_lift" (folder 0700, file 0600). A write never leaves a moment without a marker: the new
// content goes to a fresh file beside it ("pending-install-stable.json.pending-<pid>-<microseconds>",
// locked by its writer until the write ends, see live_owner_lock.h), is flushed, renamed over the
// marker, and the folder is flushed. The administrator note is "left-for-administrator.json" beside it,
// {"transactionId":"<id>"}, written the same way.
class JsonFileUpdateRecoveryStore : public UpdateRecoveryStore {
 public:
  // Called at the named points of a write ("written": the fresh file is flushed, not yet renamed;
  // "renamed": the rename is done, the folder not yet flushed). Tests stop the process there.
  using WritePointHook = std::function<void(std::string_view point)>;

  // The store at the application data location.
  JsonFileUpdateRecoveryStore();
  explicit JsonFileUpdateRecoveryStore(QString path, WritePointHook writePointHook = {});

  // The application data location's "verna_lift/pending-install-stable.json".
  static QString defaultPath();

  // Opened without following a link and without blocking: a link, a FIFO or a folder in the marker's
  // place fails with "Recovery marker is not a regular file.", a file over 1 MiB with "Recovery marker
  // is too large.", anything but a folder in the place of "verna_lift" with "Recovery marker folder is
  // not a directory." (format errors). Text that is not JSON, or JSON that is not an object, reads as
  // no marker; the file stays.
  std::optional<UpdateInstallRecoveryMarker> readPendingInstall(const QString& channel) override;
  void writePendingInstall(const UpdateInstallRecoveryMarker& marker) override;
  void clearPendingInstall() override;
  // Renames it to "pending-install-stable.json.refused-<pid>-<microseconds>" in the same folder, which
  // must be the user's own (owned by the user, writable by no one else). When "verna_lift" itself is
  // no folder, that node goes instead, to "verna_lift.refused-<pid>-<microseconds>" in its own folder,
  // which must then be the user's own.
  std::optional<QString> setAsidePendingInstall() override;
  // The user's own ".pending-" files beside the marker that no running write locks; where the file
  // system cannot lock, those older than a day.
  std::vector<QString> removeAbandonedWrites() override;

  // Failures as the marker's: "Administrator note is not a regular file.", "Administrator note is too
  // large.", "Recovery marker folder is not a directory."; a note without a transaction id reads as none.
  // A node in the note's place that is no regular file (a folder, a FIFO, a link) is renamed to
  // "left-for-administrator.json.refused-<pid>-<microseconds>" as setAsidePendingInstall renames the
  // marker's: a read fails on it once, a write puts the note in its place.
  std::optional<QString> readAdministratorNote() override;
  void writeAdministratorNote(const QString& transactionId) override;
  void clearAdministratorNote() override;

  const QString& path() const { return path_; }
  // "left-for-administrator.json" in the marker's folder.
  QString administratorNotePath() const;

 private:
  // Replaces the file `fileName` of the marker's folder by `bytes` through a locked pending file.
  void replaceFile(const QString& fileName, const QByteArray& bytes);
  // The bytes of `path` within the marker's bound; none when missing. Fails with `notRegular` or
  // `tooLarge`.
  std::optional<QByteArray> readBoundedFile(const QString& path, const QString& notRegular,
                                            const QString& tooLarge) const;
  // Unlinks `path` and flushes its folder; a missing file is no failure.
  void removeFile(const QString& path);

  QString path_;
  WritePointHook writePointHook_;
};

}  // namespace glowmere::update
