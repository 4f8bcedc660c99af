#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

#include "update/client/update_client.h"
#include "update/controller/update_state.h"
#include "update/core/desktop_version_info.h"
#include "update/core/release_public_keys.h"
#include "update/core/update_diagnostics.h"
#include "update/install/update_recovery_store.h"
#include "update/io/staging_directory_cleanup.h"

namespace glowmere::update {

// The update client's state machine. Every change of `state` (and init, a skip, a failed marker read)
// is announced by `stateChanged`. It reads the running version over the updater channel, checks
// and stages releases through an UpdateClient, writes the pending-install marker and hands the stage
// to the updater plugin, and resolves a pending install at start. Runs on the UI thread. Its tasks
// (the start-up and every public coroutine) are counted: it may be deleted only while none runs,
// which `tasksEnded` announces. Once disposed it starts no task, so the count only falls.
class VernaLiftController : public QObject {
  Q_OBJECT

 public:
  // The controller of this build: its configured release key table and release index address.
  // `recoveryStore` must outlive the controller.
  explicit VernaLiftController(UpdateRecoveryStore& recoveryStore, QObject* parent = nullptr);
  // For tests: another key table and index address, and a clock for the support policy, the
  // diagnostics and the marker.
  VernaLiftController(std::optional<QUrl> appArchiveUrl, const ReleasePublicKeyEntries& releaseKeys,
                      UpdateRecoveryStore& recoveryStore, UpdateDiagnosticsRecorder::Clock clock,
                      QObject* parent = nullptr);
  ~VernaLiftController() override;

  // Stores the address, starts the recovery followed by the quiet check without waiting, notifies.
  void init(std::optional<QUrl> appArchiveUrl);
  const UpdateState& state() const { return state_; }
  const UpdateDiagnosticsRecorder& diagnostics() const { return diagnostics_; }
  // The tasks that have started and not yet ended, the start-up included.
  int runningTasks() const { return runningTasks_; }
  // The recovery and quiet check that init started; done once both ended.
  QCoro::Task<void> startup();

  QCoro::Task<ManualUpdateCheckResult> checkForUpdates();
  QCoro::Task<void> downloadUpdate();
  QCoro::Task<void> restartApp();
  void makeSkipUpdate();
  // Opens the fresh-install address in the desktop's browser; only http and https addresses.
  void openFreshInstallDownload();
  QCoro::Task<void> recoverPendingInstall();
  // Stops notifying state changes; from then on every task (and init) fails at once with a state
  // error, while those already running go on to their end.
  void dispose();
  // For a quit: ends the checks and downloads still running and removes what they made so far
  // (their tasks, should they resume, fail), and no check starts afterwards. Failed removals go to
  // the diagnostics.
  void cancelRunningWork();

  // A lower-case version 4 UUID from the system's secure random source.
  static QString createInstallTransactionId();
  // "<name>+<build>", else the raw text, the name, or the build number; none when all are absent.
  static std::optional<QString> formatVersionInfo(const DesktopVersionInfo& version);

 signals:
  void stateChanged();
  // The recovery and quiet check that init started have ended.
  void startupEnded();
  // The last running task has ended: none runs now.
  void tasksEnded();

 private:
  // Counts one task from its start to its end; a disposed controller refuses to start it.
  class RunningTask {
   public:
    explicit RunningTask(VernaLiftController& controller);
    ~RunningTask();
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;

   private:
    VernaLiftController& controller_;
  };

  QCoro::Task<void> recoverThenCheckVersionQuietly();
  // Sweeps the user's temporary folder of what no running process holds, keeping `neededStages`
  // (cleanupStaleVernaLiftStagingDirectories); failures go to the diagnostics.
  QCoro::Task<void> cleanupStaleStagingDirectories(NeededStages neededStages);
  // The stage the pending-install marker names; none when the marker cannot be read.
  NeededStages pendingInstallStages();
  QCoro::Task<void> checkVersion();
  QCoro::Task<void> checkVersionInBlock();
  QCoro::Task<void> restartAppInBlock();
  // The new pending-install marker, written and read back, and the hand-off of the ready stage.
  QCoro::Task<void> handOffStage();
  // Moves what is in the marker's place, and cannot be read as a marker, out of it; the outcome goes
  // to the diagnostics.
  void setAsideUnreadableRecoveryMarker();
  void beginInstallAttempt();
  void endInstallAttempt();
  void setState(UpdateState state);
  void clearCandidate();
  void clearStage();
  bool isSkipped(const ReleaseDescriptor& descriptor) const;
  std::shared_ptr<const UpdateProblemReport> buildProblemReport(
      std::exception_ptr error, std::optional<QString> stagingPath = std::nullopt,
      std::optional<QString> updateVersion = std::nullopt);
  // Deletes the owned stage folder a staging path names, if one is there; false when that failed.
  QCoro::Task<bool> removeOwnedStage(std::optional<QString> stagingPath);

  void failRecoveredInstall(const UpdateInstallRecoveryMarker& marker, const QString& message,
                            std::optional<QString> appVersion, std::exception_ptr cause = nullptr,
                            bool leftForAdministrator = false);
  void clearPendingRecoveryMarker();
  // The store's note of the transaction left for an administrator; a failure is a warning.
  void keepAdministratorNote(const QString& transactionId);
  void dropAdministratorNote();
  // The install's `failure` is the helper's refusal while the note names a transaction left for an
  // administrator: the diagnostics say so.
  bool refusedForAdministrator(std::exception_ptr failure);
  // The note names a transaction other than `ownTransactionId`, left for an administrator: the
  // diagnostics say that the helper refused the install for it.
  bool refusedForNotedTransaction(const std::optional<QString>& ownTransactionId);
  // An install met the pending marker of one the helper refused while the note names a transaction
  // left for an administrator: the diagnostics say that only a restart after the settling goes on.
  bool pendingInstallHeldForAdministrator();
  // The transaction the note names, or none; a note that cannot be read is a warning and none.
  std::optional<QString> notedTransaction();
  QCoro::Task<void> resolveCompletedInstall(UpdateInstallRecoveryMarker marker);
  // True when the running version can be read and is the marker's target.
  QCoro::Task<bool> runningVersionIsRecoveredTarget(UpdateInstallRecoveryMarker marker);

  UpdateState state_ = UpdateIdle{};
  std::optional<QUrl> appArchiveUrl_;
  const QString expectedPackageId_;
  const ReleasePublicKeyEntries releaseKeys_;
  UpdateRecoveryStore& recoveryStore_;
  UpdateDiagnosticsRecorder::Clock clock_;
  UpdateDiagnosticsRecorder diagnostics_;
  bool skipRequested_ = false;
  std::optional<QString> skippedVersion_;
  std::optional<ReleaseDescriptor> descriptor_;
  std::optional<ReleaseFreshInstall> freshInstall_;
  std::shared_ptr<UpdateClient> updateClient_;
  // Every client this controller made that may still be working.
  std::vector<std::weak_ptr<UpdateClient>> clients_;
  // The quit cancelled the work: no check starts any more.
  bool workCancelled_ = false;
  std::shared_ptr<UpdateCheckResult> checkResult_;
  std::shared_ptr<UpdateStageResult> stageResult_;
  std::optional<QString> stagingPath_;
  std::optional<StagedUpdateProvenance> stageProvenance_;
  std::optional<QString> stageProvenanceSha256_;
  std::optional<QString> appVersion_;
  bool installAttemptActive_ = false;
  bool startupRunning_ = false;
  int runningTasks_ = 0;
  bool disposed_ = false;
};

}  // namespace glowmere::update
