/*
 * Checks a release index for an update, downloads, verifies and stages the chosen artifact, and
 * finally releases the sealed stage for installing. A check result carries its client's token and
 * a serial, by which claim() admits only results of this client's latest check. The stage result
 * carries both on, and claimRetainedVerifiedStageForDispatch compares them with the record
 * retained at sealing. Running work lists its temporary folder in unfinishedFolders_, so that
 * cancelRunningWork can remove what is left at the application's end.
 */
#include "update/client/update_client.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <utility>

#include "update/client/update_client_messages.h"
#include "update/core/canonical_json_writer.h"
#include "update/core/json_object_reader.h"
#include "update/core/json_reader.h"
#include "update/core/release_index_selection.h"
#include "update/core/update_error.h"
#include "update/io/composite_update_transport.h"
#include "update/io/directory_handles.h"
#include "update/io/directory_tree_removal.h"
#include "update/io/file_descriptor.h"
#include "update/io/file_update_transport.h"
#include "update/io/http_update_transport.h"
#include "update/io/live_owner_lock.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "update/io/staging_directory_cleanup.h"
#include "update/io/unsealed_leftover_cleanup.h"
#include "update/io/user_temporary_folder.h"

namespace glowmere::update {

namespace update_client_message {

// Both values go into one arg() call, which fills the places in a single pass, so a "%2" inside
// the expected id is not replaced in its turn.
QString packageIdMismatch(const QString& expected, const QString& actual) {
  return QStringLiteral(
             "release.json packageId does not match expected package identity: expected %1, got %2.")
      .arg(expected, actual);
}

QString versionMismatch(const QString& expected, const QString& actual) {
  return QStringLiteral("release.json version does not match app-archive.json: expected %1, got %2.")
      .arg(expected, actual);
}

// An absent number is shown as null: none against 5 reads "expected null, got 5."
QString buildNumberMismatch(const std::optional<std::int64_t>& expected,
                            const std::optional<std::int64_t>& actual) {
  const auto text = [](const std::optional<std::int64_t>& number) {
    return number ? QString::number(*number) : QStringLiteral("null");
  };
  return QStringLiteral("release.json buildNumber does not match app-archive.json: expected %1, got %2.")
      .arg(text(expected), text(actual));
}

}  // namespace update_client_message

namespace {

const QString kIndexFileName = QStringLiteral("app-archive.json");
const QString kDescriptorFileName = QStringLiteral("release.json");
const QString kZipKind = QStringLiteral("zip");
const QString kInstallerKind = QStringLiteral("innoInstaller");
const QString kInstallerName = QStringLiteral("installer.exe");

// Runs while the client is being constructed, so a blank id means no client at all. The trimmed id
// is the one compared with descriptors later; the error carries the text as given.
QString requirePackageId(const QString& given) {
  QString trimmed = given.trimmed();
  if (trimmed.isEmpty()) {
    throw UpdateArgumentError(update_client_message::kPackageIdArgument,
                              update_client_message::kMustNotBeBlank, given);
  }
  return trimmed;
}

// The name the artifact is downloaded to in the stage root.
QString artifactDownloadName(const QString& kind) {
  // Kinds are compared exactly, case included. A new kind needs its name here and its own branch
  // in fillAndSealStage, where everything but the installer is extracted as a zip.
  if (kind == kZipKind) {
    return QStringLiteral(".verna_lift_artifact.zip");
  }
  if (kind == kInstallerKind) {
    return QStringLiteral("artifact.exe");
  }
  throw UpdateUnsupportedError(update_client_message::kUnsupportedArtifactKindPrefix + kind);
}

// Removes `folder` after work that ended with `failure` (or none). A failure is then raised again;
// an error of the removal is raised only when there was none, so it never hides the failure that
// ended the work.
void removeFolderAfter(const QString& folder, const std::exception_ptr& failure) {
  if (!failure) {
    removeDirectoryTree(folder);
    return;
  }
  try {
    removeDirectoryTree(folder);
  } catch (const UpdateError&) {
    std::rethrow_exception(failure);
  }
  std::rethrow_exception(failure);
}

}  // namespace

// Members are initialised in the order of their declaration, so releaseKeys_ has to be declared
// before the two verifiers that are built from it. The metadata gets a transport of its own
// because its HTTP part runs under the additional limit kMetadataTotalLimit, which the artifact's
// transport is not given here. The identity token is a new object for each client, so comparing
// pointers tells clients apart.
UpdateClient::UpdateClient(QUrl archiveUrl, DesktopVersionInfo currentVersion,
                           const QString& expectedPackageId, const ReleasePublicKeyEntries& releaseKeys,
                           QString platform)
    : archiveUrl_(std::move(archiveUrl)),
      currentVersion_(std::move(currentVersion)),
      updaterVersion_(DesktopVersionInfo::fromParts(kUpdaterVersion)),
      platform_(std::move(platform)),
      channel_(kUpdateChannel),
      expectedPackageId_(requirePackageId(expectedPackageId)),
      identityToken_(std::make_shared<const UpdateClientToken>()),
      releaseKeys_(normalizeReleasePublicKeys(releaseKeys)),
      indexVerifier_(releaseKeys_),
      transport_(std::make_unique<CompositeUpdateTransport>()),
      metadataTransport_(std::make_unique<CompositeUpdateTransport>(
          std::make_unique<HttpUpdateTransport>(defaultUpdateRetryPolicy(), UpdateDelayFunction{},
                                                HttpUpdateTransport::kDefaultTransferTimeout,
                                                kMetadataTotalLimit),
          std::make_unique<FileUpdateTransport>())),
      artifactVerifier_(ArtifactVerificationPolicy::requireEd25519Signature(releaseKeys_.entries())),
      zipExtractor_(),
      workStop_(std::make_shared<ExtractionStop>()) {}

UpdateClient::~UpdateClient() = default;

std::vector<QString> UpdateClient::cancelRunningWork() {
  // The transfers end first: a check or a download awaiting one then fails and lets go of what it
  // holds, instead of waiting past the application's end.
  transport_->cancel();
  metadataTransport_->cancel();
  // The stop comes before the folders are removed, so that work still running does not go on
  // filling them. Later steps of a check or staging meet it in throwIfRequested.
  workStop_->requestAndWait();
  std::vector<QString> failed;
  // The set is emptied before the loop, so a second call does not try the same folders again;
  // those that could not be removed are only reported in the return value.
  for (const QString& folder : std::exchange(unfinishedFolders_, {})) {
    try {
      removeDirectoryTree(folder);
    } catch (const UpdateError&) {
      failed.push_back(folder);
    }
  }
  return failed;
}

QCoro::Task<std::shared_ptr<UpdateCheckResult>> UpdateClient::checkForUpdate() {
  workStop_->throwIfRequested();
  // Raised before anything can fail, so even a failed check makes earlier results stale: once a
  // second check has begun, claim() refuses the result with serial 1.
  const std::int64_t serial = ++checkSerial_;
  // A folder of this check alone, under a name no other check of this user takes.
  const LockedWorkFolder locked = makeLockedTemporaryFolder(userTemporaryFolder(), kCheckFolderPrefix);
  const QString folder = locked.path;
  unfinishedFolders_.insert(folder);
  std::shared_ptr<UpdateCheckResult> result;
  std::exception_ptr failure;
  try {
    result = co_await checkInFolder(folder, serial);
    // A stop that arrived during the last step still turns a finished check into a failure, so no
    // result is handed out after it.
    workStop_->throwIfRequested();
  } catch (...) {
    failure = std::current_exception();
  }
  // Does nothing if cancelRunningWork has already taken the folder off the list.
  unfinishedFolders_.erase(folder);
  removeFolderAfter(folder, failure);
  co_return result;
}

QCoro::Task<JsonValue::Object> UpdateClient::downloadMetadata(QUrl url, QString destination, QString name) {
  co_await metadataTransport_->downloadBounded(std::move(url), destination, kMetadataMaxBytes);
  // O_NOFOLLOW makes the open fail if the downloaded file's name has become a symbolic link.
  const QByteArray bytes = readToEnd(openFile(destination, O_RDONLY | O_NOFOLLOW), destination);
  co_return requireJsonObject(readJson(bytes), name);
}

QCoro::Task<std::shared_ptr<UpdateCheckResult>> UpdateClient::checkInFolder(QString folder,
                                                                            std::int64_t serial) {
  const ReleaseIndex index = ReleaseIndex::fromJson(
      co_await downloadMetadata(archiveUrl_, folder + QLatin1Char('/') + kIndexFileName, kIndexFileName));
  // The signature is checked before an item is selected, so no address from an unverified index is
  // followed.
  if (!indexVerifier_.verify(index)) {
    throw UpdateFormatError(update_client_message::kIndexSignatureFailed);
  }
  const std::optional<ReleaseIndexItem> item = selectReleaseIndexItem(currentVersion_, index, platform_);
  if (!item) {
    co_return std::shared_ptr<UpdateCheckResult>();
  }
  const ReleaseDescriptor descriptor = ReleaseDescriptor::fromJson(co_await downloadMetadata(
      item->release, folder + QLatin1Char('/') + kDescriptorFileName, kDescriptorFileName));
  artifactVerifier_.verifyDescriptor(descriptor);
  // A descriptor for another platform or channel means "no update", not an error. The mismatches
  // below do throw, since there the descriptor contradicts the index or the expected package.
  if (descriptor.platform != platform_ || descriptor.channel != channel_) {
    co_return std::shared_ptr<UpdateCheckResult>();
  }
  if (descriptor.packageId != expectedPackageId_) {
    throw UpdateFormatError(
        update_client_message::packageIdMismatch(expectedPackageId_, descriptor.packageId));
  }
  if (descriptor.version != item->version) {
    throw UpdateFormatError(update_client_message::versionMismatch(item->version, descriptor.version));
  }
  // Two absent numbers are equal; a number on one side only is a mismatch.
  if (descriptor.buildNumber != item->buildNumber) {
    throw UpdateFormatError(
        update_client_message::buildNumberMismatch(item->buildNumber, descriptor.buildNumber));
  }
  // A release that needs a newer update client is not offered.
  const QString minimumUpdater = descriptor.minimumUpdaterVersion.trimmed();
  // A blank minimum sets no condition, and an updater of exactly the minimum version passes, since
  // only a negative comparison withholds the release.
  if (!minimumUpdater.isEmpty() &&
      compareDesktopVersions(updaterVersion_, DesktopVersionInfo::fromParts(minimumUpdater)) < 0) {
    co_return std::shared_ptr<UpdateCheckResult>();
  }
  co_return std::make_shared<UpdateCheckResult>(
      UpdateCheckResult{identityToken_, serial, false, index, *item, descriptor});
}

// Refuses a result of another client, of an older check or already in use, in that order. The
// first two refusals also mark the result as claimed, so one handed to the wrong client can
// afterwards not be staged by its own client either.
void UpdateClient::claim(UpdateCheckResult& checkResult) const {
  if (checkResult.clientToken != identityToken_) {
    checkResult.claimed = true;
    throw UpdateStateError(update_client_message::kOtherClient);
  }
  if (checkResult.checkSerial != checkSerial_) {
    checkResult.claimed = true;
    throw UpdateStateError(update_client_message::kStale);
  }
  if (checkResult.claimed) {
    throw UpdateStateError(update_client_message::kAlreadyUsed);
  }
  checkResult.claimed = true;
}

QCoro::Task<std::shared_ptr<UpdateStageResult>> UpdateClient::downloadVerifyAndStage(
    std::shared_ptr<UpdateCheckResult> checkResult, UpdateProgressCallback onProgress,
    NeededStages neededStages) {
  if (!checkResult) {
    throw UpdateArgumentError(QStringLiteral("checkResult"), QStringLiteral("must not be null"),
                              QStringLiteral("null"));
  }
  // Stands outside the try block on purpose of the rule below: a refused claim must not reset the
  // mark, which may belong to a staging still running. It is set before the first wait, so a
  // second call with the same result fails at once.
  claim(*checkResult);
  std::shared_ptr<UpdateStageResult> result;
  std::exception_ptr failure;
  try {
    result = co_await stageClaimedResult(*checkResult, std::move(onProgress), std::move(neededStages));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A failed staging leaves no stage behind, so the same result may be staged again.
    checkResult->claimed = false;
    std::rethrow_exception(failure);
  }
  co_return result;
}

QCoro::Task<std::shared_ptr<UpdateStageResult>> UpdateClient::stageClaimedResult(
    const UpdateCheckResult& checkResult, UpdateProgressCallback onProgress, NeededStages neededStages) {
  // The result has been in the caller's hands since the check, so its descriptor is verified again
  // before anything is downloaded by it.
  artifactVerifier_.verifyDescriptor(checkResult.descriptor);
  // Settled before any folder is made, so an unsupported kind fails without leaving anything to
  // remove.
  const QString downloadName = artifactDownloadName(checkResult.descriptor.artifact.kind);
  const QString temporaryFolder = userTemporaryFolder();
  co_await cleanupStaleVernaLiftStagingDirectories(temporaryFolder, std::move(neededStages));
  // The cleanup may have taken a while; a stop requested meanwhile ends the work before a new
  // stage exists.
  workStop_->throwIfRequested();
  LockedWorkFolder locked = createOwnedStagingDirectory(temporaryFolder);
  const QString stage = locked.path;
  // Held until the stage is removed after a failure, or by the result once it is sealed.
  const auto stageLock = std::make_shared<const FileDescriptor>(std::move(locked.lock));
  unfinishedFolders_.insert(stage);
  std::shared_ptr<UpdateStageResult> result;
  std::exception_ptr failure;
  try {
    result = co_await fillAndSealStage(checkResult, stage, stageLock, downloadName, std::move(onProgress));
  } catch (...) {
    failure = std::current_exception();
  }
  unfinishedFolders_.erase(stage);
  if (failure) {
    // Always throws here, since `failure` is set; the return below is reached with a sealed stage
    // only.
    removeFolderAfter(stage, failure);
  }
  co_return result;
}

// Downloads, verifies, unpacks or renames, then writes the manifest and the provenance, and last
// retains the stage. The order matters: nothing is unpacked before its digest and signature policy
// have been applied, and the stage is retained only when all its files are written. An exception
// at any step leaves the removal to stageClaimedResult.
QCoro::Task<std::shared_ptr<UpdateStageResult>> UpdateClient::fillAndSealStage(
    const UpdateCheckResult& checkResult, QString stage, std::shared_ptr<const FileDescriptor> stageLock,
    QString downloadName, UpdateProgressCallback onProgress) {
  const ReleaseDescriptor& descriptor = checkResult.descriptor;
  const ReleaseArtifact& artifact = descriptor.artifact;
  const QString downloadPath = stage + QLatin1Char('/') + downloadName;
  // Hashed while it is written, so verifying it reads nothing again while the file is unchanged.
  const std::optional<KnownArtifactDigest> digest = co_await transport_->downloadBounded(
      artifact.url, downloadPath, artifact.length, std::move(onProgress), true);
  co_await artifactVerifier_.verifyArtifactFile(artifact, downloadPath, digest);
  workStop_->throwIfRequested();
  if (artifact.kind == kInstallerKind) {
    const QString installerPath = stage + QLatin1Char('/') + kInstallerName;
    // A rename within the same folder, done only after verification, so the name installer.exe
    // never stands for an unverified download.
    if (std::rename(systemPath(downloadPath).constData(), systemPath(installerPath).constData()) != 0) {
      raiseFileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(installerPath), downloadPath);
    }
  } else {
    co_await zipExtractor_.extract(downloadPath, stage, platform_, workStop_);
  }
  workStop_->throwIfRequested();
  // The manifest is written relative to this open directory, so the write does not depend on the
  // stage's path being resolved again.
  const FileDescriptor stageDirectory = openDirectoryNoFollow(stage);
  writeNewFileBelow(stageDirectory.get(), kReleaseManifestName, descriptor.manifestBytes(),
                    stage + QLatin1Char('/') + kReleaseManifestName);
  // The nonce is the folder's name without its prefix: prefix plus "ab12" gives "ab12". It ties
  // the provenance to this one folder.
  const QString nonce = QFileInfo(stage).fileName().mid(kStageFolderPrefix.size());
  StagedUpdateProvenanceState state = co_await writeStagedUpdateProvenance(
      artifact.sha256, canonicalJsonSha256(descriptor.toJson()), nonce, descriptor.packageId, stage);
  // The stage root is the stage folder itself, so one resolved path serves for both.
  const QString resolved = canonicalRealDirectory(stage, stage_message::kStageRootLabel);
  // `state` is copied into the retained record, so moving its provenance into the result below
  // leaves the record whole. The resolved path is the key under which the dispatch looks the stage
  // up again.
  retainVerifiedStage({resolved}, {resolved, state, identityToken_, checkResult.checkSerial});
  co_return std::make_shared<UpdateStageResult>(
      UpdateStageResult{false, identityToken_, checkResult.checkSerial, descriptor, stage,
                        state.stageProvenanceSha256, std::move(state.provenance), std::move(stageLock)});
}

// Hands out the retained record for one dispatch attempt. The claim is marked before the package,
// folder and provenance are checked, so a stage result that fails one of these cannot be tried
// again.
RetainedVerifiedStage UpdateClient::claimRetainedVerifiedStageForDispatch(
    const QString& expectedPackageId, std::int64_t checkSerial, const UpdateClientTokenPtr& clientToken,
    UpdateStageResult& stageResult) {
  if (stageResult.dispatchClaimed) {
    throw UpdateStateError(update_client_message::kAlreadyClaimed);
  }
  // Token and serial must both match, so a stage from another client or from an earlier check of
  // the same client is refused, and spent as well.
  if (clientToken != stageResult.clientToken || checkSerial != stageResult.checkSerial) {
    stageResult.dispatchClaimed = true;
    throw UpdateStateError(update_client_message::kOtherSession);
  }
  stageResult.dispatchClaimed = true;
  if (stageResult.descriptor.packageId != expectedPackageId) {
    throw UpdateStateError(update_client_message::kPackageIdentityMismatch);
  }
  struct stat status {};
  if (::stat(systemPath(stageResult.stagePath).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw UpdateStateError(update_client_message::kNotADirectory);
  }
  // Links are resolved as the key was at sealing; a path that cannot be resolved is treated like
  // one with no record.
  const std::optional<QString> resolved = resolveLinks(stageResult.stagePath);
  const std::optional<RetainedVerifiedStage> retained =
      resolved ? findRetainedVerifiedStage(*resolved) : std::nullopt;
  // The record must agree with the stage result in every point. The provenance is compared by its
  // canonical JSON, thus by content, which also catches a result changed since sealing.
  if (!retained || retained->clientToken != clientToken || retained->checkSerial != checkSerial ||
      retained->provenanceState.stageProvenanceSha256 != stageResult.stageProvenanceSha256 ||
      retained->provenanceState.provenance.canonicalJson() != stageResult.provenance.canonicalJson()) {
    throw UpdateStateError(update_client_message::kProvenanceUnavailable);
  }
  return *retained;
}

}  // namespace glowmere::update
