#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include <QCoroTask>

#include "channel/channel_value.h"
#include "update/channel/verna_lift_method_channel.h"
#include "update/client/update_client.h"
#include "update/install/update_install_recovery_marker.h"

namespace glowmere::update {

// A marker that was written and read back unchanged; only such a marker may go to the plugin.
class PersistedInstallTransaction {
 public:
  const UpdateInstallRecoveryMarker& marker() const { return marker_; }

 private:
  explicit PersistedInstallTransaction(UpdateInstallRecoveryMarker marker) : marker_(std::move(marker)) {}
  friend PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
      const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written);

  UpdateInstallRecoveryMarker marker_;
};

// Accepts `written` when the read-back exists and equals it in all twelve fields (createdAt to the
// microsecond); otherwise fails with "Recovery marker readback did not match the write.".
PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
    const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written);

// The nine values the updater plugin installs from.
struct VerifiedNativeInstallRequest {
  QString stagingPath;
  QString expectedPackageId;
  QString updateVersion;
  std::optional<std::int64_t> updateBuildNumber;
  QString platform;
  QString channel;
  QString expectedArtifactSha256;
  QString stageProvenanceSha256;
  QString transactionId;

  // The "installUpdate" map, keys in the plugin's order; the build number as decimal text or null.
  runner::ChannelValue::Map toChannelMap() const;
};

// Claims the stage of `stageResult` once and checks that the marker, the signed descriptor and the
// verified stage agree. Fails with the claim's errors, "Persisted install transaction does not match
// the signed release descriptor." and "Persisted install transaction does not match the verified
// stage.".
VerifiedNativeInstallRequest verifiedNativeInstallRequestFromStage(
    const PersistedInstallTransaction& transaction, const UpdateClient& client,
    UpdateStageResult& stageResult);

// Builds the request and hands it to the platform's "installUpdate".
QCoro::Task<void> dispatchVerifiedInstall(PersistedInstallTransaction transaction, const UpdateClient& client,
                                          UpdateStageResult& stageResult,
                                          VernaLiftPlatform& platform = VernaLiftPlatform::instance());

}  // namespace glowmere::update
