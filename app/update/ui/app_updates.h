#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include <QCoroTask>

#include "logging/log_facility.h"
#include "update/controller/verna_lift_controller.h"
#include "update/install/json_file_update_recovery_store.h"
#include "update/ui/manual_update_check_notifier.h"

namespace glowmere::update {

// Where the update holder finds the application-support folder and how it makes its controller.
struct AppUpdatesOptions {
  // The application-support folder; empty when the platform knows none.
  std::function<QString()> applicationSupportFolder = defaultApplicationSupportFolder;
  // The controller over the pending-install store; making it starts the recovery of a pending
  // install and the quiet check.
  std::function<std::unique_ptr<VernaLiftController>(UpdateRecoveryStore&)> makeController =
      [](UpdateRecoveryStore& store) { return std::make_unique<VernaLiftController>(store); };
  // Receives the failure log's warnings.
  logging::LogFacility* facility = &logging::LogFacility::instance();

  static QString defaultApplicationSupportFolder();
};

// The application's one update controller and the result of its last manual check. The controller
// is made shortly after the holder (once the application-support folder is known) and announced by
// controllerChanged; without that folder there is none. Whenever the controller fails anew (another
// error object than the last one logged), the failure log is written.
class AppUpdatesState : public QObject {
  Q_OBJECT

 public:
  explicit AppUpdatesState(AppUpdatesOptions options = {}, QObject* parent = nullptr);
  // Stops listening to the controller and disposes of it; a controller with tasks still running
  // (its start-up, a check, a download or an install the dialog started) is deleted, with its
  // store, once the last of them has ended.
  ~AppUpdatesState() override;

  VernaLiftController* controller() const { return controller_.get(); }
  ManualUpdateCheckNotifier& manualCheckResult() { return manualCheckResult_; }

  // Runs the controller's manual check and publishes its result; without a controller it does
  // nothing.
  QCoro::Task<void> checkForUpdates();

 signals:
  void controllerChanged();

 private:
  void initializeController();
  void onControllerStateChanged();

  AppUpdatesOptions options_;
  ManualUpdateCheckNotifier manualCheckResult_;
  std::unique_ptr<JsonFileUpdateRecoveryStore> store_;
  std::unique_ptr<VernaLiftController> controller_;
  std::exception_ptr lastLoggedError_;
};

// The holder of the update state, placed around the application's pages; shows its child
// unchanged.
class AppUpdates : public QWidget {
  Q_OBJECT

 public:
  explicit AppUpdates(QWidget* child, AppUpdatesOptions options = {}, QWidget* parent = nullptr);

  // The state of the nearest holder at or above `widget`, none without one.
  static AppUpdatesState* of(const QWidget* widget);

  AppUpdatesState& state() { return state_; }

 private:
  AppUpdatesState state_;
};

}  // namespace glowmere::update
