#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "update/controller/verna_lift_controller.h"
#include "update/ui/app_updates.h"
#include "update/ui/manual_update_check_notifier.h"

namespace glowmere {
class AppDialog;
}  // namespace glowmere

namespace glowmere::update {

// Whether the state offers the user something to act on: an update to download, a fresh download,
// a required update or an install.
bool isActionableUpdateState(const UpdateState& state);

// Placed around the home page: opens the update dialog on the way into an actionable state of the
// controller (or when it first meets a controller already in one), one dialog at a time, and shows
// a short alert after each manual check that found nothing or failed. Shows its child unchanged.
// The dialog opens only while the listener is on screen: an offer that arrives after its window
// closed does not bring up a window of its own and keep the application running.
class AppUpdateDialogListener : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDialogWidth = 420;
  static constexpr int kDialogHeight = 200;
  static constexpr int kAlertHeight = 140;

  explicit AppUpdateDialogListener(QWidget* child, QWidget* parent = nullptr);
  // An open dialog is deleted with the children, after this object has become a bare widget: it
  // no longer reports its end here.
  ~AppUpdateDialogListener() override;

  // Set from the moment the dialog is due until it closes.
  bool dialogShown() const { return dialogShown_; }

 protected:
  bool event(QEvent* event) override;

 private:
  // Picks up the holder above, its controller and its manual-check notifier.
  void dependenciesChanged();
  void maybeShowForCurrentState();
  void onUpdaterStateChanged();
  void showUpdateDialog();
  void onManualCheckChanged(ManualUpdateCheckResult result);

  QPointer<AppUpdatesState> updates_;
  QPointer<VernaLiftController> controller_;
  QPointer<ManualUpdateCheckNotifier> manualCheck_;
  QPointer<AppDialog> dialog_;
  bool dialogShown_ = false;
  // The dialog came due while the listener was not on screen: it opens when the listener is shown.
  bool openWhenShown_ = false;
  std::optional<UpdateState> lastState_;
};

}  // namespace glowmere::update
