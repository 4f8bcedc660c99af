#include "update/ui/app_updates.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

#include "kit/widgets/nearest_ancestor.h"
#include "kit/widgets/wrap_child.h"
#include "update/channel/verna_lift_channel_errors.h"
#include "update/client/update_failure_log.h"
#include "update/core/update_instant.h"

namespace glowmere::update {

namespace {

// What the failure log of a failed state holds; a platform error of the updater plugin adds its
// code and details.
UpdateFailureLogRecord failureLogRecordOf(const UpdateFailed& failed) {
  std::optional<UpdatePluginErrorText> pluginError;
  try {
    std::rethrow_exception(failed.error);
  } catch (const VernaLiftPlatformError& error) {
    pluginError = UpdatePluginErrorText{error.code(), channelValueText(error.details())};
  } catch (...) {
    // Any other error has no code or details of its own.
  }
  return {failed.error, std::move(pluginError),
          failed.report ? *failed.report : UpdateProblemReport(UpdateInstant::now(), {}, 0, failed.error)};
}

}  // namespace

QString AppUpdatesOptions::defaultApplicationSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

AppUpdatesState::AppUpdatesState(AppUpdatesOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  // Not awaited by the holder: the controller arrives after the holder is in place.
  QTimer::singleShot(0, this, [this] { initializeController(); });
  // A check or a download still running at the quit would leave its folders behind, and an
  // extraction would run on past the end of the application: both end here, with what they made.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (controller_) {
      controller_->cancelRunningWork();
    }
  });
}

AppUpdatesState::~AppUpdatesState() {
  if (!controller_) {
    return;
  }
  disconnect(controller_.get(), nullptr, this, nullptr);
  controller_->dispose();
  if (controller_->runningTasks() == 0) {
    controller_.reset();
    return;
  }
  // Running tasks still use the controller and its store. A disposed controller starts no other,
  // so the end of these is final.
  VernaLiftController* controller = controller_.release();
  JsonFileUpdateRecoveryStore* store = store_.release();
  connect(controller, &VernaLiftController::tasksEnded, controller, &QObject::deleteLater);
  connect(controller, &QObject::destroyed, [store] { delete store; });
}

void AppUpdatesState::initializeController() {
  const QString folder = options_.applicationSupportFolder();
  if (folder.isEmpty()) {
    return;
  }
  store_ = std::make_unique<JsonFileUpdateRecoveryStore>(
      folder + QStringLiteral("/verna_lift/pending-install-stable.json"));
  controller_ = options_.makeController(*store_);
  connect(controller_.get(), &VernaLiftController::stateChanged, this,
          &AppUpdatesState::onControllerStateChanged);
  onControllerStateChanged();
  emit controllerChanged();
}

void AppUpdatesState::onControllerStateChanged() {
  const auto* failed = std::get_if<UpdateFailed>(&controller_->state());
  if (failed == nullptr || failed->error == lastLoggedError_) {
    return;
  }
  lastLoggedError_ = failed->error;
  // Not awaited: the log is written once the state change has been delivered to everyone.
  QTimer::singleShot(0, [record = failureLogRecordOf(*failed), facility = options_.facility] {
    writeUpdateFailureLog(record, *facility);
  });
}

QCoro::Task<void> AppUpdatesState::checkForUpdates() {
  if (!controller_) {
    co_return;
  }
  QPointer<AppUpdatesState> self(this);
  const ManualUpdateCheckResult result = co_await controller_->checkForUpdates();
  if (self) {
    self->manualCheckResult_.publish(result);
  }
}

AppUpdates::AppUpdates(QWidget* child, AppUpdatesOptions options, QWidget* parent)
    : QWidget(parent), state_(std::move(options)) {
  wrapChild(this, child, {});
}

AppUpdatesState* AppUpdates::of(const QWidget* widget) {
  AppUpdates* holder = nearestAncestor<AppUpdates>(widget);
  return holder ? &holder->state_ : nullptr;
}

}  // namespace glowmere::update
