#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QCoroTask>

#include "update/client/update_client_token.h"
#include "update/client/verified_stage_registry.h"
#include "update/core/artifact_verifier.h"
#include "update/core/desktop_version_info.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_public_keys.h"
#include "update/core/release_signature_verifiers.h"
#include "update/core/staged_update_provenance.h"
#include "update/core/update_platform.h"
#include "update/io/extraction_stop.h"
#include "update/io/file_descriptor.h"
#include "update/io/safe_zip_extractor.h"
#include "update/io/staging_directory_cleanup.h"
#include "update/io/update_transport.h"

namespace glowmere::update {

// The release one check selected and verified. Only the client that made it may stage it, once (a
// staging that failed does not count), and only while no newer check ran on that client.
struct UpdateCheckResult {
  UpdateClientTokenPtr clientToken;
  std::int64_t checkSerial = 0;
  bool claimed = false;
  ReleaseIndex index;
  ReleaseIndexItem item;
  ReleaseDescriptor descriptor;
};

// A finished, sealed stage. It can be claimed for the hand-off once.
struct UpdateStageResult {
  bool dispatchClaimed = false;
  UpdateClientTokenPtr clientToken;
  std::int64_t checkSerial = 0;
  ReleaseDescriptor descriptor;
  // The stage root as made, not resolved.
  QString stagePath;
  QString stageProvenanceSha256;
  StagedUpdateProvenance provenance;
  // The stage's lock (live_owner_lock.h), held while this result lives: no sweep takes the stage
  // while it may still be handed off.
  std::shared_ptr<const FileDescriptor> stageLock;
};

// One check of the updater and the staging of its result: downloads and verifies the signed index
// and descriptor, then the artifact, and builds the verified stage with its release manifest and
// provenance marker for the install helper. Runs on the UI thread; the client must outlive its tasks.
// Reports every failure by raising it; records and shows nothing.
class UpdateClient {
 public:
  // Caps of "app-archive.json" and "release.json".
  static constexpr qint64 kMetadataMaxBytes = 4194304;
  // The longest a fetch of "app-archive.json" or "release.json" may take, retries included: a few
  // MiB at most, so a server that trickles bytes cannot keep a check running for ever. The artifact
  // download has no such limit, only its idle time-out.
  static constexpr std::chrono::milliseconds kMetadataTotalLimit = std::chrono::minutes(2);

  // Fails with the argument error naming expectedPackageId when it is blank, and with the format
  // error of the key map's check. `platform` is the platform whose releases this installation takes.
  UpdateClient(QUrl archiveUrl, DesktopVersionInfo currentVersion, const QString& expectedPackageId,
               const ReleasePublicKeyEntries& releaseKeys, QString platform = kUpdatePlatform);
  ~UpdateClient();
  UpdateClient(const UpdateClient&) = delete;
  UpdateClient& operator=(const UpdateClient&) = delete;

  // The release to offer, or null when there is none. The index and descriptor pass through a
  // folder of this check alone (made exclusively, mode 0700, by mkdtemp in the temporary folder, and
  // locked while the check runs) that is deleted whatever the outcome.
  QCoro::Task<std::shared_ptr<UpdateCheckResult>> checkForUpdate();

  // Claims the check result, sweeps the temporary folder (keeping `neededStages`, see
  // cleanupStaleVernaLiftStagingDirectories), and builds a new stage of the result's release: the
  // artifact is downloaded and hashed in one pass, verified without reading it again, unpacked (ZIP)
  // or renamed to "installer.exe", the release manifest written, and the stage sealed with its marker
  // and retained for the hand-off. The stage is locked from its creation on. A failure after the stage
  // was made deletes it; a failure after the claim gives the claim back, so the result can be staged
  // again.
  QCoro::Task<std::shared_ptr<UpdateStageResult>> downloadVerifyAndStage(
      std::shared_ptr<UpdateCheckResult> checkResult, UpdateProgressCallback onProgress = {},
      NeededStages neededStages = std::nullopt);

  // The retained stage of `stageResult`, claimed once for the hand-off: it must belong to the given
  // session, carry the expected package, still be a folder, and match a stage this process verified.
  static RetainedVerifiedStage claimRetainedVerifiedStageForDispatch(const QString& expectedPackageId,
                                                                     std::int64_t checkSerial,
                                                                     const UpdateClientTokenPtr& clientToken,
                                                                     UpdateStageResult& stageResult);

  // Ends the work in progress at once, for a quit: transfers in flight end, a running extraction is
  // stopped and waited for, and the folders of an unfinished check or staging are removed; a sealed stage
  // stays. A check or a staging started or resumed afterwards fails with "The update was cancelled.". Returns
  // the folders that could not be removed (the sweep at a later start takes them).
  std::vector<QString> cancelRunningWork();

  const QUrl& archiveUrl() const { return archiveUrl_; }
  const DesktopVersionInfo& currentVersion() const { return currentVersion_; }
  const DesktopVersionInfo& updaterVersion() const { return updaterVersion_; }
  const QString& platform() const { return platform_; }
  const QString& channel() const { return channel_; }
  const QString& expectedPackageId() const { return expectedPackageId_; }
  const UpdateClientTokenPtr& identityToken() const { return identityToken_; }
  std::int64_t checkSerial() const { return checkSerial_; }

 private:
  QCoro::Task<std::shared_ptr<UpdateCheckResult>> checkInFolder(QString folder, std::int64_t serial);
  QCoro::Task<JsonValue::Object> downloadMetadata(QUrl url, QString destination, QString name);
  void claim(UpdateCheckResult& checkResult) const;
  QCoro::Task<std::shared_ptr<UpdateStageResult>> stageClaimedResult(const UpdateCheckResult& checkResult,
                                                                     UpdateProgressCallback onProgress,
                                                                     NeededStages neededStages);
  QCoro::Task<std::shared_ptr<UpdateStageResult>> fillAndSealStage(
      const UpdateCheckResult& checkResult, QString stage, std::shared_ptr<const FileDescriptor> stageLock,
      QString downloadName, UpdateProgressCallback onProgress);

  const QUrl archiveUrl_;
  const DesktopVersionInfo currentVersion_;
  const DesktopVersionInfo updaterVersion_;
  const QString platform_;
  const QString channel_;
  const QString expectedPackageId_;
  const UpdateClientTokenPtr identityToken_;
  std::int64_t checkSerial_ = 0;
  const ReleasePublicKeys releaseKeys_;
  const Ed25519ReleaseIndexSignatureVerifier indexVerifier_;
  const std::unique_ptr<UpdateTransport> transport_;
  const std::unique_ptr<UpdateTransport> metadataTransport_;
  const ArtifactVerifier artifactVerifier_;
  const SafeZipExtractor zipExtractor_;
  const std::shared_ptr<ExtractionStop> workStop_;
  // The check folders and stages made and not yet removed or sealed.
  std::set<QString> unfinishedFolders_;
};

}  // namespace glowmere::update
