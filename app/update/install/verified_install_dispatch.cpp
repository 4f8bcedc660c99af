/*
 * Turns a marker that survived a write and a read-back into the argument map for the platform's
 * install call. The read-back check wraps the marker in a PersistedInstallTransaction, which
 * outside code cannot construct from a bare marker. The request builder then claims the stage and
 * compares marker, descriptor and stage with each other. A disagreement throws before the platform
 * is called, so an install starts only from values that passed these checks.
 */
#include "update/install/verified_install_dispatch.h"

#include <QFileInfo>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// An absent marker value matches nothing, not even an empty string. A field that passed this check
// therefore holds a value and can be dereferenced afterwards.
bool sameText(const std::optional<QString>& markerValue, const QString& value) {
  return markerValue && *markerValue == value;
}

}  // namespace

PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
    const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written) {
  // The comparison is the defaulted one over all members, so an absent appVersion against an empty
  // one is already a mismatch.
  if (!readBack || !(*readBack == written)) {
    throw UpdateStateError(QStringLiteral("Recovery marker readback did not match the write."));
  }
  return PersistedInstallTransaction(written);
}

runner::ChannelValue::Map VerifiedNativeInstallRequest::toChannelMap() const {
  runner::ChannelValue::Map map;
  map.emplace_back("stagingPath", stagingPath.toStdString());
  map.emplace_back("expectedPackageId", expectedPackageId.toStdString());
  map.emplace_back("expectedArtifactSha256", expectedArtifactSha256.toStdString());
  map.emplace_back("stageProvenanceSha256", stageProvenanceSha256.toStdString());
  map.emplace_back("transactionId", transactionId.toStdString());
  map.emplace_back("updateVersion", updateVersion.toStdString());
  // A build number of 1204 travels as the text "1204". Without one the key stays in the map with a
  // default-constructed value, so the map has the same nine keys either way.
  map.emplace_back("updateBuildNumber", updateBuildNumber
                                            ? runner::ChannelValue(std::to_string(*updateBuildNumber))
                                            : runner::ChannelValue());
  map.emplace_back("platform", platform.toStdString());
  map.emplace_back("channel", channel.toStdString());
  return map;
}

VerifiedNativeInstallRequest verifiedNativeInstallRequestFromStage(
    const PersistedInstallTransaction& transaction, const UpdateClient& client,
    UpdateStageResult& stageResult) {
  const UpdateInstallRecoveryMarker& marker = transaction.marker();
  // The claim comes before the comparisons below, so a mismatch found there throws after the stage
  // has been claimed. An absent package id is passed on as an empty string.
  const RetainedVerifiedStage retained = UpdateClient::claimRetainedVerifiedStageForDispatch(
      marker.expectedPackageId.value_or(QString()), stageResult.checkSerial, client.identityToken(),
      stageResult);
  const ReleaseDescriptor& descriptor = stageResult.descriptor;
  // An absent build number in the marker does not equal a number in the descriptor, so it counts
  // as a mismatch like a wrong one.
  if (!sameText(marker.expectedPackageId, descriptor.packageId) ||
      !sameText(marker.updateVersion, descriptor.version) ||
      marker.updateBuildNumber != descriptor.buildNumber || marker.platform != descriptor.platform ||
      marker.channel != descriptor.channel) {
    throw UpdateStateError(
        QStringLiteral("Persisted install transaction does not match the signed release descriptor."));
  }
  const QString stagingPath = marker.stagingPath.value_or(QString());
  // canonicalFilePath resolves links and gives an empty string for a path that does not exist. The
  // retained stage root has to be in the same resolved form to match.
  const QString resolvedStagingPath = QFileInfo(stagingPath).canonicalFilePath();
  // The provenance hash has to be the same in the marker, the retained stage and the stage result.
  // The package id and artifact hash then tie that provenance to the descriptor.
  if (stagingPath.isEmpty() || retained.stageRoot != resolvedStagingPath ||
      !sameText(marker.stageProvenanceSha256, retained.provenanceState.stageProvenanceSha256) ||
      !sameText(marker.stageProvenanceSha256, stageResult.stageProvenanceSha256) ||
      retained.provenanceState.provenance.packageId != descriptor.packageId ||
      retained.provenanceState.provenance.artifactSha256 != descriptor.artifact.sha256) {
    throw UpdateStateError(
        QStringLiteral("Persisted install transaction does not match the verified stage."));
  }
  // The values follow the member order of the struct; most are strings, so two swapped ones would
  // still compile. The dereferenced members were shown to be present by sameText above, while
  // transactionId is not compared here and becomes an empty string when absent.
  return {stagingPath,
          *marker.expectedPackageId,
          *marker.updateVersion,
          marker.updateBuildNumber,
          marker.platform,
          marker.channel,
          descriptor.artifact.sha256,
          *marker.stageProvenanceSha256,
          marker.transactionId.value_or(QString())};
}

// The transaction is taken by value and so lives in the coroutine's frame. The platform is only
// referenced and has to outlive the awaited call.
QCoro::Task<void> dispatchVerifiedInstall(PersistedInstallTransaction transaction, const UpdateClient& client,
                                          UpdateStageResult& stageResult, VernaLiftPlatform& platform) {
  const VerifiedNativeInstallRequest request =
      verifiedNativeInstallRequestFromStage(transaction, client, stageResult);
  co_await platform.installVerifiedUpdate(request.toChannelMap());
}

}  // namespace glowmere::update
