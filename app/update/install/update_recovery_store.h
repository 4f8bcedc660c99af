#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "update/install/update_install_recovery_marker.h"

namespace glowmere::update {

// Where the pending-install marker, and the note of an install left for an administrator, are kept. Used from
// the UI thread only.
class UpdateRecoveryStore {
 public:
  virtual ~UpdateRecoveryStore() = default;

  // The stored marker when it belongs to `channel`, else none. A marker that cannot be read or
  // decoded fails.
  virtual std::optional<UpdateInstallRecoveryMarker> readPendingInstall(const QString& channel) = 0;
  virtual void writePendingInstall(const UpdateInstallRecoveryMarker& marker) = 0;
  virtual void clearPendingInstall() = 0;
  // Moves whatever is in the marker's place (a node that is no marker at all, or one that does not
  // decode) out of it under a new name beside it, without opening it or following a link; gives the
  // new path, or none when nothing was there. Kept, not deleted: nothing of it is lost, and the next
  // install is no longer refused because of it.
  virtual std::optional<QString> setAsidePendingInstall() = 0;
  // Removes what writes of the marker that never ended (their process ended mid-write) left beside
  // it, where no running write holds it; gives the paths it could not remove. Fails when the marker's
  // folder cannot be listed; a missing folder holds nothing.
  virtual std::vector<QString> removeAbandonedWrites() = 0;

  // The note naming the transaction that the install helper left for an administrator to settle, kept
  // from the start that heard it until an install shows the target settled. Read like the marker: a
  // note that cannot be read fails, one that does not decode reads as none. What is no file in its
  // place is set aside like the marker's: the read that finds it fails, a write puts the note there.
  virtual std::optional<QString> readAdministratorNote() = 0;
  virtual void writeAdministratorNote(const QString& transactionId) = 0;
  virtual void clearAdministratorNote() = 0;
};

}  // namespace glowmere::update
