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
// marker, and the folder is flushed.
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

  const QString& path() const { return path_; }

 private:
  QString path_;
  WritePointHook writePointHook_;
};

}  // namespace glowmere::update
