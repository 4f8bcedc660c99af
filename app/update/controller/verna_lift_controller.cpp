/*
 * Moves an update from check through download and staging to the install hand-off, with a state
 * variant that each step replaces. A check fills the candidate (descriptor, client, check result),
 * a download turns that candidate into a stage, and a restart needs both before it writes the
 * recovery marker and dispatches the install. The steps are coroutines, so another task can change
 * shared members while one is suspended; long steps work on local copies and compare them with the
 * members afterwards. A failure is typically caught into an exception_ptr, recorded, shown in the
 * state with a report and thrown on to the caller. One install attempt at a time may run for a
 * recovery store, even when several controllers share it.
 */
#include "update/controller/verna_lift_controller.h"

#include <sodium.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <map>
#include <set>
#include <utility>

#include <QCoroSignal>

#include "update/channel/verna_lift_method_channel.h"
#include "update/controller/update_client_settings.h"
#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/core/update_platform.h"
#include "update/install/pending_recovery_marker.h"
#include "update/install/verified_install_dispatch.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/staging_directory_cleanup.h"
#include "update/io/user_temporary_folder.h"

namespace glowmere::update {

namespace {

const QString kInstallInProgress = QStringLiteral("An install attempt is already in progress.");
const QString kDisposed = QStringLiteral("The update controller has been disposed.");

// The channels with a running install attempt, by recovery store, across all controllers. Used on
// the UI thread only.
std::map<const UpdateRecoveryStore*, std::set<QString>>& activeInstallLocks() {
  // The key is the store's address, so controllers given the same store object share one lock.
  // Entries are erased once their set is empty; otherwise a store created later at the same
  // address could inherit an old lock.
  static std::map<const UpdateRecoveryStore*, std::set<QString>> locks;
  return locks;
}

// Runs in the constructor's initializer list, so a blank id stops construction before init()
// starts any work.
QString normalizeControllerExpectedPackageId(const QString& packageId) {
  QString trimmed = packageId.trimmed();
  if (trimmed.isEmpty()) {
    throw UpdateArgumentError(QStringLiteral("expectedPackageId"), QStringLiteral("must not be blank"),
                              packageId);
  }
  return trimmed;
}

void recordInfo(UpdateDiagnosticsRecorder& diagnostics, const QString& message, UpdateDiagnosticStage stage) {
  diagnostics.record(UpdateDiagnosticLevel::kInfo, message, stage);
}

// The stage folder that a staging path names: the path itself or its parent, whichever carries the
// stage prefix; none when neither does.
std::optional<QFileInfo> stageFolderOf(const QString& stagingPath) {
  if (stagingPath.isEmpty()) {
    return std::nullopt;
  }
  const QFileInfo path(stagingPath);
  // Looks one level up at most. If the prefix were "P-", "/tmp/P-1" would name itself and
  // "/tmp/P-1/app" its parent "/tmp/P-1", while "/tmp/P-1/app/bin" would give "app", which lacks
  // the prefix, and so none.
  const QFileInfo folder =
      path.fileName().startsWith(kStageFolderPrefix) ? path : QFileInfo(path.absolutePath());
  if (!folder.fileName().startsWith(kStageFolderPrefix)) {
    return std::nullopt;
  }
  return folder;
}

// Deletes the stage folder that a staging path names through the verified deletion; false when
// there is none to delete.
QCoro::Task<bool> deleteOwnedStageFolder(QString stagingPath) {
  const std::optional<QFileInfo> folder = stageFolderOf(stagingPath);
  // exists() follows links and is false for a link whose target is gone; the isSymLink() test
  // still sends such a link to the deletion.
  if (!folder || !(folder->exists() || folder->isSymLink())) {
    co_return false;
  }
  // The folder name is split at the prefix: with a prefix "P-", "/tmp/P-42" is passed as "42",
  // "/tmp" and "/tmp/P-42". A failed deletion leaves as an exception, so false from this function
  // means only that nothing was there.
  co_await deleteOwnedStagingDirectory(folder->fileName().mid(kStageFolderPrefix.size()),
                                       folder->absolutePath(), folder->absoluteFilePath());
  co_return true;
}

}  // namespace

VernaLiftController::VernaLiftController(UpdateRecoveryStore& recoveryStore, QObject* parent)
    : VernaLiftController(builtInReleaseIndexUrl(), builtInReleasePublicKeys(), recoveryStore,
                          UpdateInstant::now, parent) {}

// Members are initialised in the order the class declares them, clock_ before diagnostics_. The
// clock is therefore copied before it is moved; swapping the two declarations would leave clock_
// with a moved-from function.
VernaLiftController::VernaLiftController(std::optional<QUrl> appArchiveUrl,
                                         const ReleasePublicKeyEntries& releaseKeys,
                                         UpdateRecoveryStore& recoveryStore,
                                         UpdateDiagnosticsRecorder::Clock clock, QObject* parent)
    : QObject(parent),
      expectedPackageId_(normalizeControllerExpectedPackageId(kExpectedPackageId)),
      releaseKeys_(normalizeReleasePublicKeys(releaseKeys).entries()),
      recoveryStore_(recoveryStore),
      clock_(clock),
      diagnostics_(std::move(clock)) {
  // The start-up coroutine begins to run inside this call, before anyone can connect to the new
  // object. Signals emitted by then are lost, so a caller reads state() or awaits startup()
  // instead of counting on the first notification.
  init(std::move(appArchiveUrl));
}

// A controller destroyed during its own attempt would otherwise leave the store's channel locked
// for the other controllers in the process.
VernaLiftController::~VernaLiftController() {
  endInstallAttempt();
}

// Throws before the increment. The destructor does not run for an object whose constructor threw,
// so a refused task leaves the count as it was. In a coroutine the error is kept in the task and
// appears when the caller awaits it.
VernaLiftController::RunningTask::RunningTask(VernaLiftController& controller) : controller_(controller) {
  if (controller.disposed_) {
    throw UpdateStateError(kDisposed);
  }
  ++controller.runningTasks_;
}

// The coroutines here declare this object first, so it is destroyed after their other locals, on a
// return as well as on an exception. The signal thus comes once the last task has finished using
// the controller.
VernaLiftController::RunningTask::~RunningTask() {
  if (--controller_.runningTasks_ == 0) {
    emit controller_.tasksEnded();
  }
}

void VernaLiftController::init(std::optional<QUrl> appArchiveUrl) {
  if (disposed_) {
    throw UpdateStateError(kDisposed);
  }
  appArchiveUrl_ = std::move(appArchiveUrl);
  // Set before the call below, because the coroutine runs at once up to its first suspension and
  // may even finish there. Setting the flag afterwards could leave it true for good, and startup()
  // would wait for a signal already sent.
  startupRunning_ = true;
  // The returned task is not awaited; it runs on by itself and reports its end through
  // startupEnded.
  recoverThenCheckVersionQuietly();
  emit stateChanged();
}

QCoro::Task<void> VernaLiftController::startup() {
  // The flag is tested first because waiting for a signal that was already emitted would not end.
  if (startupRunning_) {
    co_await qCoro(this, &VernaLiftController::startupEnded);
  }
}

QCoro::Task<void> VernaLiftController::recoverThenCheckVersionQuietly() {
  const RunningTask running(*this);
  co_await recoverPendingInstall();
  removeAbandonedMarkerWrites(recoveryStore_, diagnostics_);
  // A failure or a running install found by the recovery must stay visible: checkVersion() would
  // replace it with UpdateChecking. The check does its own sweep, which is why only the other
  // branch calls one.
  if (!std::holds_alternative<UpdateFailed>(state_) && !std::holds_alternative<UpdateInstalling>(state_)) {
    try {
      co_await checkVersion();
    } catch (const std::exception&) {
      // The quiet check at start leaves its failure in the state and the diagnostics only.
    }
  } else {
    // What earlier runs left (a quit or a kill mid-update, a removal that failed) goes at each start;
    // without a check, sealed stages go by their age.
    co_await cleanupStaleStagingDirectories(std::nullopt);
  }
  startupRunning_ = false;
  emit startupEnded();
}

NeededStages VernaLiftController::pendingInstallStages() {
  // An empty list and nullopt mean different things to the sweep. No marker gives an empty list,
  // so nothing is needed; a marker naming a stage gives that one folder; an unreadable marker
  // gives nullopt, for not known.
  std::optional<UpdateInstallRecoveryMarker> marker;
  try {
    marker = recoveryStore_.readPendingInstall(kUpdateChannel);
  } catch (const UpdateError&) {
    // Which stage the pending install needs cannot be told.
    return std::nullopt;
  }
  std::vector<QString> needed;
  if (marker) {
    if (const std::optional<QFileInfo> folder = stageFolderOf(marker->stagingPath.value_or(QString()))) {
      needed.push_back(folder->absoluteFilePath());
    }
  }
  return needed;
}

QCoro::Task<void> VernaLiftController::cleanupStaleStagingDirectories(NeededStages neededStages) {
  // A failed sweep ends as warnings here and is not thrown on, so the check or the start-up that
  // asked for it continues.
  std::vector<QString> failedPaths;
  std::exception_ptr failure;
  try {
    failedPaths =
        (co_await cleanupStaleVernaLiftStagingDirectories(userTemporaryFolder(), std::move(neededStages)))
            .failedPaths;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("Temporary folder cleanup failed."),
                        UpdateDiagnosticStage::kCleanup, failure);
  }
  for (const QString& path : failedPaths) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                        QStringLiteral("Temporary folder cleanup failed for ") + path,
                        UpdateDiagnosticStage::kCleanup);
  }
}

void VernaLiftController::setState(UpdateState state) {
  // The new value is in place before the signal, since directly connected slots run inside the
  // emit and read state(). They may also call back into the controller, so members that belong to
  // a new state have to be filled before setState() is called.
  state_ = std::move(state);
  emit stateChanged();
}

void VernaLiftController::clearStage() {
  // These four describe one stage and are set and cleared together; restartAppInBlock() refuses
  // when one is absent. Only the memory of the stage goes here, not the folder on disk.
  stageResult_.reset();
  stagingPath_.reset();
  stageProvenance_.reset();
  stageProvenanceSha256_.reset();
}

void VernaLiftController::clearCandidate() {
  descriptor_.reset();
  freshInstall_.reset();
  updateClient_.reset();
  // Resetting this also tells a running download that its candidate is gone. The download holds
  // its own shared pointers, so it is not stopped here, but it finds the difference when it
  // resumes.
  checkResult_.reset();
  clearStage();
}

bool VernaLiftController::isSkipped(const ReleaseDescriptor& descriptor) const {
  // A remembered version decides alone. With "2.1.0" remembered, "2.1.0" is skipped and "2.2.0" is
  // offered, even if skipRequested_ is true. The flag counts only when a skip was asked for before
  // any candidate was known.
  if (skippedVersion_) {
    return *skippedVersion_ == descriptor.version;
  }
  return skipRequested_;
}

std::shared_ptr<const UpdateProblemReport> VernaLiftController::buildProblemReport(
    std::exception_ptr error, std::optional<QString> stagingPath, std::optional<QString> updateVersion) {
  // Missing arguments fall back to the current stage and candidate. A failure that should appear
  // among the report's entries has to be recorded before this call, because failedAtCheck() judges
  // by the last error entry.
  if (!stagingPath) {
    stagingPath = stagingPath_;
  }
  if (!updateVersion && descriptor_) {
    updateVersion = descriptor_->version;
  }
  return std::make_shared<const UpdateProblemReport>(diagnostics_.buildReport(
      appVersion_, std::move(error), std::move(stagingPath), std::move(updateVersion)));
}

std::optional<QString> VernaLiftController::formatVersionInfo(const DesktopVersionInfo& version) {
  const auto& name = version.versionName();
  const auto& build = version.buildNumber();
  // Name "1.4.0" with build 27 gives "1.4.0+27". If either is missing, a raw text wins over the
  // part that is left: name "1.4.0" with raw "1.4.0-beta" and no build gives "1.4.0-beta".
  if (name && build) {
    return *name + QLatin1Char('+') + QString::number(*build);
  }
  if (version.rawVersion() && !version.rawVersion()->isEmpty()) {
    return version.rawVersion();
  }
  if (name && !name->isEmpty()) {
    return name;
  }
  if (build) {
    return QString::number(*build);
  }
  return std::nullopt;
}

QString VernaLiftController::createInstallTransactionId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Byte 6 opens the third group and carries the version in its high half: 0xD7 becomes 0x07, then
  // 0x47. Byte 8 opens the fourth group and carries the variant in its top two bits: 0xE5 becomes
  // 0x25, then 0xA5.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const QString hex =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
  return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12)}.join(
      QLatin1Char('-'));
}

QCoro::Task<void> VernaLiftController::checkVersion() {
  // Both refusals are thrown before the diagnostics are cleared and the state is changed, so at
  // this point they leave no trace of their own.
  if (installAttemptActive_) {
    throw UpdateStateError(kInstallInProgress);
  }
  if (!appArchiveUrl_) {
    throw UpdateStateError(QStringLiteral("App archive URL is not set."));
  }
  // Downloads and installs do not clear the diagnostics, so a later report covers everything since
  // the latest check began.
  diagnostics_.clear();
  recordInfo(diagnostics_, QStringLiteral("Checking for updates from ") + appArchiveUrl_->toString(),
             UpdateDiagnosticStage::kCheck);
  setState(UpdateChecking{});
  // Each check first removes the work that no running process holds and no pending install needs;
  // after the quit's cancellation nothing starts any more.
  if (!workCancelled_) {
    co_await cleanupStaleStagingDirectories(pendingInstallStages());
  }
  std::exception_ptr failure;
  try {
    co_await checkVersionInBlock();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::kError, QStringLiteral("Update check failed."),
                        UpdateDiagnosticStage::kCheck, failure);
    setState(UpdateFailed{failure, buildProblemReport(failure)});
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> VernaLiftController::checkVersionInBlock() {
  const std::optional<DesktopVersionInfo> running = co_await currentVersionInfo();
  if (!running) {
    throw UpdateStateError(QStringLiteral("Current app version is unavailable."));
  }
  appVersion_ = formatVersionInfo(*running);
  // After the quit's cancellation no check starts any more: the event loop may still run while the
  // application holds its end, and nothing would remove what a new check made.
  if (workCancelled_) {
    throw UpdateStateError(kUpdateCancelledMessage);
  }
  auto client = std::make_shared<UpdateClient>(*appArchiveUrl_, *running, expectedPackageId_, releaseKeys_);
  // Clients that are gone are dropped so that the list does not grow with each check. The new one
  // is listed before its first await, which lets cancelRunningWork() reach a check in progress;
  // weak pointers keep the list from prolonging a client's life.
  std::erase_if(clients_, [](const std::weak_ptr<UpdateClient>& made) { return made.expired(); });
  clients_.push_back(client);
  const std::shared_ptr<UpdateCheckResult> result = co_await client->checkForUpdate();
  if (!result) {
    clearCandidate();
    // Only the open request ends here. skippedVersion_ stays, so a version skipped by name is
    // still skipped if it is offered again.
    skipRequested_ = false;
    recordInfo(diagnostics_, QStringLiteral("No update is available."), UpdateDiagnosticStage::kCheck);
    setState(UpdateIdle{});
    co_return;
  }
  std::optional<ReleaseSupportPolicy> policy;
  if (result->index.supportPolicy && result->index.supportPolicy->appliesTo(*running)) {
    policy = result->index.supportPolicy;
  }
  // A policy that applies but is not yet enforced at the clock's time does not block: the update
  // is then offered like any other.
  const bool enforced = policy && policy->isEnforced(*running, clock_());
  const bool mandatory = result->item.mandatory;
  const ReleaseDescriptor& descriptor = result->descriptor;
  // A skip holds only for an optional update. If the skipped version becomes mandatory, or the
  // policy becomes enforced, it is shown again.
  if (!mandatory && !enforced && isSkipped(descriptor)) {
    clearCandidate();
    skipRequested_ = true;
    recordInfo(diagnostics_, QStringLiteral("Update %1 is skipped.").arg(descriptor.version),
               UpdateDiagnosticStage::kPolicy);
    setState(UpdateIdle{});
    co_return;
  }
  skipRequested_ = false;
  // These members form the new candidate and change together, with no suspension in between.
  // Replacing checkResult_ marks an older download as outdated, and the stage is cleared because
  // it belonged to the former candidate.
  updateClient_ = client;
  checkResult_ = result;
  descriptor_ = descriptor;
  freshInstall_ = result->item.freshInstall;
  clearStage();
  recordInfo(diagnostics_,
             QStringLiteral("Update selected: %1 (%2/%3).")
                 .arg(descriptor.version, descriptor.platform, descriptor.channel),
             UpdateDiagnosticStage::kDescriptor);
  // A fresh install takes precedence over the support policy, since this update cannot be
  // downloaded here. With mandatory false and enforced true it gives a required fresh install;
  // without freshInstall_ the same values give the blocked state.
  if (freshInstall_) {
    setState(UpdateFreshInstallRequired{descriptor, *freshInstall_, mandatory || enforced});
  } else if (!enforced) {
    setState(UpdateAvailable{descriptor, mandatory});
  } else {
    setState(UpdateBlockedBySupportPolicy{descriptor, *policy});
  }
}

QCoro::Task<ManualUpdateCheckResult> VernaLiftController::checkForUpdates() {
  const RunningTask running(*this);
  std::exception_ptr failure;
  try {
    co_await checkVersion();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A check that failed in its block has already stored a report, which is reused; a refusal
    // before it has none, so one is built. The pointer leads into state_, and the report is copied
    // out before setState() overwrites it.
    const auto* failed = std::get_if<UpdateFailed>(&state_);
    setState(UpdateFailed{failure, failed != nullptr ? failed->report : buildProblemReport(failure)});
    co_return ManualUpdateCheckResult::ManualUpdateCheckFailed;
  }
  if (std::holds_alternative<UpdateFailed>(state_)) {
    co_return ManualUpdateCheckResult::ManualUpdateCheckFailed;
  }
  if (std::holds_alternative<UpdateBlockedBySupportPolicy>(state_)) {
    co_return ManualUpdateCheckResult::ManualUpdateCheckBlockedBySupportPolicy;
  }
  if (std::holds_alternative<UpdateFreshInstallRequired>(state_)) {
    co_return ManualUpdateCheckResult::ManualUpdateCheckFreshInstallRequired;
  }
  if (std::holds_alternative<UpdateAvailable>(state_)) {
    co_return ManualUpdateCheckResult::ManualUpdateCheckAvailable;
  }
  // A skipped update leaves the state idle just as a missing one does, so both are reported as up
  // to date.
  co_return ManualUpdateCheckResult::ManualUpdateCheckUpToDate;
}

QCoro::Task<void> VernaLiftController::downloadUpdate() {
  const RunningTask running(*this);
  if (installAttemptActive_) {
    throw UpdateStateError(kInstallInProgress);
  }
  if (!descriptor_ || !updateClient_ || !checkResult_) {
    throw UpdateStateError(QStringLiteral("No zip-first update is available."));
  }
  // A fresh-install candidate fills the same members as a downloadable one and passes the test
  // above, hence this refusal of its own.
  if (std::holds_alternative<UpdateFreshInstallRequired>(state_)) {
    throw UpdateStateError(QStringLiteral("This update must be installed from a fresh download."));
  }
  // Read now because UpdateDownloading replaces the state that holds the answer; the value returns
  // in UpdateReadyToInstall.
  bool required = false;
  if (const auto* available = std::get_if<UpdateAvailable>(&state_)) {
    required = available->mandatory;
  } else if (std::holds_alternative<UpdateBlockedBySupportPolicy>(state_)) {
    required = true;
  }
  clearStage();
  // Local copies keep the client and the candidate alive across the download, even if a newer
  // check replaces the members.
  const std::shared_ptr<UpdateClient> client = updateClient_;
  const std::shared_ptr<UpdateCheckResult> candidate = checkResult_;
  const ReleaseDescriptor descriptor = *descriptor_;
  const std::int64_t artifactLength = descriptor.artifact.length;
  recordInfo(diagnostics_,
             QStringLiteral("Downloading update artifact from ") + descriptor.artifact.url.toString(),
             UpdateDiagnosticStage::kDownload);
  setState(UpdateDownloading{0, artifactLength});
  // Progress of a download whose candidate a newer check replaced changes nothing.
  auto onProgress = [this, candidate, artifactLength](qint64 received, std::optional<qint64> total) {
    // Comparing addresses is enough: the lambda's own shared pointer keeps the old result alive,
    // so a new one cannot take its address. When the total is unknown, the descriptor's length
    // stands in.
    if (checkResult_ == candidate) {
      setState(UpdateDownloading{received, total.value_or(artifactLength)});
    }
  };
  std::shared_ptr<UpdateStageResult> stage;
  std::exception_ptr failure;
  try {
    stage = co_await client->downloadVerifyAndStage(candidate, onProgress, pendingInstallStages());
  } catch (...) {
    // The exception is kept and handled below because C++ does not allow co_await inside a catch
    // block, and the deletion of an outdated stage needs one.
    failure = std::current_exception();
  }
  // From here on the state belongs to the newer check, so neither success nor failure of this
  // download may touch it. The caller still receives the exception.
  if (checkResult_ != candidate) {
    // A newer check replaced the candidate meanwhile: its stage can never be handed off.
    if (stage) {
      co_await deleteOwnedStageFolder(stage->stagePath);
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    co_return;
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::kError, QStringLiteral("Download failed."),
                        UpdateDiagnosticStage::kDownload, failure);
    setState(UpdateFailed{failure, buildProblemReport(failure, std::nullopt, descriptor.version)});
    std::rethrow_exception(failure);
  }
  // The four stage members are filled before the state says ready, because a slot may call
  // restartApp() straight from that notification.
  stageResult_ = stage;
  stagingPath_ = stage->stagePath;
  stageProvenance_ = stage->provenance;
  stageProvenanceSha256_ = stage->stageProvenanceSha256;
  recordInfo(diagnostics_, QStringLiteral("Update artifact verified."), UpdateDiagnosticStage::kVerify);
  recordInfo(diagnostics_, QStringLiteral("Update staged at ") + stage->stagePath,
             UpdateDiagnosticStage::kStage);
  setState(UpdateReadyToInstall{required});
}

void VernaLiftController::beginInstallAttempt() {
  std::set<QString>& channels = activeInstallLocks()[&recoveryStore_];
  // The flag covers this controller and the set covers others on the same store. Both are tested
  // before either is changed, so a refused call leaves the running attempt's lock in place.
  if (installAttemptActive_ || channels.contains(kUpdateChannel)) {
    // The lookup above creates an empty set when the store had none; it is removed again so that a
    // refusal leaves no entry behind.
    if (channels.empty()) {
      activeInstallLocks().erase(&recoveryStore_);
    }
    throw UpdateStateError(kInstallInProgress);
  }
  channels.insert(kUpdateChannel);
  installAttemptActive_ = true;
}

void VernaLiftController::endInstallAttempt() {
  // The flag shows that this controller holds the lock. Without this test, destroying an idle
  // controller would release another one's attempt.
  if (!installAttemptActive_) {
    return;
  }
  installAttemptActive_ = false;
  auto& locks = activeInstallLocks();
  const auto found = locks.find(&recoveryStore_);
  if (found != locks.end()) {
    found->second.erase(kUpdateChannel);
    if (found->second.empty()) {
      locks.erase(found);
    }
  }
}

QCoro::Task<void> VernaLiftController::restartApp() {
  const RunningTask running(*this);
  // Stays outside the try block: a refused second call must not reach endInstallAttempt(), which
  // would unlock the attempt that is still running.
  beginInstallAttempt();
  std::exception_ptr failure;
  try {
    co_await restartAppInBlock();
  } catch (...) {
    failure = std::current_exception();
  }
  endInstallAttempt();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> VernaLiftController::restartAppInBlock() {
  // Thrown before the try block, so asking for a restart with nothing staged leaves the state as
  // it is.
  if (!stagingPath_ || stagingPath_->isEmpty() || !stageResult_ || !stageProvenance_ ||
      !stageProvenanceSha256_ || !updateClient_ || !descriptor_) {
    throw UpdateStateError(QStringLiteral("No downloaded update is ready to install."));
  }
  // Every failure from here on, a marker that cannot be read or must be recovered first included,
  // ends in UpdateFailed: the user sees why "Restart now" did not restart.
  std::exception_ptr failure;
  // Only format and type errors set this. Any other read failure does not show that the content is
  // bad, and the marker then stays where it is.
  bool markerUnreadable = false;
  bool pendingInstallFirst = false;
  try {
    try {
      if (recoveryStore_.readPendingInstall(kUpdateChannel)) {
        pendingInstallFirst = true;
        throw UpdateStateError(QStringLiteral("A pending install must be recovered before another install."));
      }
    } catch (const UpdateFormatError&) {
      markerUnreadable = true;
      throw;
    } catch (const UpdateTypeError&) {
      markerUnreadable = true;
      throw;
    }
    co_await handOffStage();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::kError, QStringLiteral("Install failed."),
                        UpdateDiagnosticStage::kInstall, failure);
    // What can never be read as a marker would refuse every install: this refusal is shown and
    // logged, and the next attempt finds the place free. The report says where it went.
    if (markerUnreadable) {
      setAsideUnreadableRecoveryMarker();
    }
    // A pending install met while an earlier one is left for an administrator is the marker of the
    // install the helper refused for it: the same words, since only a restart after the settling helps.
    const bool leftForAdministrator =
        pendingInstallFirst ? pendingInstallHeldForAdministrator() : refusedForAdministrator(failure);
    // The administrator check comes before this line because it may add to the diagnostics, which
    // the report built here should contain.
    setState(UpdateFailed{failure, buildProblemReport(failure), leftForAdministrator});
    std::rethrow_exception(failure);
  }
}

void VernaLiftController::setAsideUnreadableRecoveryMarker() {
  // No exception leaves this function: it runs while an install failure is being handled, and a
  // second error would replace the one the user has to see.
  try {
    if (const std::optional<QString> aside = recoveryStore_.setAsidePendingInstall()) {
      diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                          QStringLiteral("Unreadable recovery marker moved to ") + *aside,
                          UpdateDiagnosticStage::kInstall);
    }
  } catch (...) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                        QStringLiteral("Unreadable recovery marker could not be moved."),
                        UpdateDiagnosticStage::kInstall, std::current_exception());
  }
}

QCoro::Task<void> VernaLiftController::handOffStage() {
  // Copies, because the members can change while the dispatch below is suspended.
  const QString stagingPath = *stagingPath_;
  const ReleaseDescriptor descriptor = *descriptor_;
  const std::shared_ptr<UpdateClient> client = updateClient_;
  const std::shared_ptr<UpdateStageResult> stage = stageResult_;
  setState(UpdateInstalling{});
  recordInfo(diagnostics_, QStringLiteral("Install handoff started for ") + stagingPath,
             UpdateDiagnosticStage::kInstall);
  recordInfo(diagnostics_, QStringLiteral("Relaunch attempt scheduled."), UpdateDiagnosticStage::kInstall);
  const std::optional<ReleaseSignature>& signature = descriptor.signature;
  // Tested before the marker is written, so a refusal for the signature leaves no pending install
  // to block the next attempt.
  if (!signature || signature->algorithm != QStringLiteral("ed25519") ||
      signature->publicKeyId.trimmed().isEmpty() || signature->value.trimmed().isEmpty()) {
    throw UpdateStateError(
        QStringLiteral("Native install handoff requires a signed release.json descriptor using Ed25519."));
  }
  PendingInstallFields fields;
  fields.transactionId = createInstallTransactionId();
  fields.appVersion = appVersion_;
  fields.createdAt = clock_();
  // The error only serves to build the text and is not recorded. The text goes into the marker,
  // where it outlasts this process.
  fields.diagnosticsText =
      buildProblemReport(
          std::make_exception_ptr(UpdateStateError(QStringLiteral("Install handoff pending."))), stagingPath,
          descriptor.version)
          ->toPlainText();
  fields.expectedPackageId = expectedPackageId_;
  fields.stageProvenanceSha256 = *stageProvenanceSha256_;
  fields.stagingPath = stagingPath;
  fields.updateBuildNumber = descriptor.buildNumber;
  fields.updateVersion = descriptor.version;
  // The marker has to be written before the dispatch: if the application ends during the install,
  // the next start learns of it from the marker.
  PersistedInstallTransaction transaction = writePendingRecoveryMarker(recoveryStore_, diagnostics_, fields);
  co_await dispatchVerifiedInstall(std::move(transaction), *client, *stage);
  // The helper answered this install: no transaction left for an administrator holds the target.
  dropAdministratorNote();
  // Set again because checkForUpdates(), refused during the hand-off, puts UpdateFailed into the
  // state.
  setState(UpdateInstalling{});
}

void VernaLiftController::makeSkipUpdate() {
  // The state itself stays, for example UpdateAvailable, until the next check applies the skip.
  // The signal is therefore emitted by hand.
  skipRequested_ = true;
  if (descriptor_) {
    skippedVersion_ = descriptor_->version;
  }
  emit stateChanged();
}

void VernaLiftController::openFreshInstallDownload() {
  if (!freshInstall_) {
    throw UpdateStateError(QStringLiteral("No fresh-install download URL is available."));
  }
  const QUrl& url = freshInstall_->downloadUrl;
  // Other schemes could make the desktop start a different program or open a local file, so they
  // are refused before openUrl() is called.
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
    throw UpdateArgumentError(QStringLiteral("url"), QStringLiteral("Only http(s) URLs can be opened."),
                              url.toString());
  }
  // True means only that the desktop accepted the request, not that the page was loaded.
  if (!QDesktopServices::openUrl(url)) {
    throw UpdateStateError(QStringLiteral("Could not open ") + url.toString());
  }
}

void VernaLiftController::dispose() {
  disposed_ = true;
  // Only stateChanged is cut off. startupEnded and tasksEnded keep their connections, since
  // startup() and an owner waiting to delete the controller depend on them.
  disconnect(this, &VernaLiftController::stateChanged, nullptr, nullptr);
}

void VernaLiftController::cancelRunningWork() {
  // Set first, so that a check still waiting for the running version refuses to create a client
  // when it resumes.
  workCancelled_ = true;
  // The list is emptied before the loop, which walks the taken-out copy; a change to clients_
  // during a cancellation cannot disturb it.
  for (const std::weak_ptr<UpdateClient>& made : std::exchange(clients_, {})) {
    const std::shared_ptr<UpdateClient> client = made.lock();
    if (!client) {
      continue;
    }
    for (const QString& folder : client->cancelRunningWork()) {
      diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                          QStringLiteral("Cancelled update work could not be removed: ") + folder,
                          UpdateDiagnosticStage::kCleanup);
    }
  }
}

QCoro::Task<bool> VernaLiftController::removeOwnedStage(std::optional<QString> stagingPath) {
  std::exception_ptr failure;
  bool deleted = false;
  try {
    deleted = co_await deleteOwnedStageFolder(stagingPath.value_or(QString()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    diagnostics_.record(UpdateDiagnosticLevel::kWarning,
                        QStringLiteral("Recovered install stage cleanup failed."),
                        UpdateDiagnosticStage::kInstall, failure);
    co_return false;
  }
  // A folder that was not there counts as success but is not recorded as a cleanup; false is
  // returned only for a deletion that threw.
  if (deleted) {
    recordInfo(diagnostics_, QStringLiteral("Recovered install stage cleanup succeeded."),
               UpdateDiagnosticStage::kCleanup);
  }
  co_return true;
}

}  // namespace glowmere::update
