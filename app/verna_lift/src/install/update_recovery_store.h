#pragma once

#include <QString>
#include <optional>

#include "src/install/update_install_recovery_marker.h"

namespace glowmere::update {

// Where the pending-install marker is kept. Used from the UI thread only.
class UpdateRecoveryStore {
 public:
  virtual ~UpdateRecoveryStore() = default;

  // The stored marker when it belongs to `channel`, else none. A marker that cannot be read or
  // decoded fails.
  virtual std::optional<UpdateInstallRecoveryMarker> readPendingInstall(const QString& channel) = 0;
  virtual void writePendingInstall(const UpdateInstallRecoveryMarker& marker) = 0;
  virtual void clearPendingInstall() = 0;
};

}  // namespace glowmere::update
