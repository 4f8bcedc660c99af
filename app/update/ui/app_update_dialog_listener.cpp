/*
 * Turns controller states and manual check results into dialogs on screen. Reparenting, Show
 * events and the holder's controllerChanged lead to dependenciesChanged, which moves the signal
 * connections to the current holder, controller and notifier. An entry into an actionable state
 * goes through maybeShowForCurrentState, which claims dialogShown_, to showUpdateDialog on a later
 * turn of the event loop. That claim holds until the dialog finishes or the controller turns out
 * to be gone, so a second request in between is dropped.
 */
#include "update/ui/app_update_dialog_listener.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/wrap_child.h"
#include "update/ui/app_update_dialog.h"

namespace glowmere::update {

bool isActionableUpdateState(const UpdateState& state) {
  return std::holds_alternative<UpdateAvailable>(state) ||
         std::holds_alternative<UpdateFreshInstallRequired>(state) ||
         std::holds_alternative<UpdateBlockedBySupportPolicy>(state) ||
         std::holds_alternative<UpdateReadyToInstall>(state);
}

AppUpdateDialogListener::AppUpdateDialogListener(QWidget* child, QWidget* parent) : QWidget(parent) {
  wrapChild(this, child, {});
  dependenciesChanged();
}

// The finishedWith handler writes dialogShown_, a member that no longer exists once the base class
// deletes the dialog, hence the disconnect while the members are still alive.
AppUpdateDialogListener::~AppUpdateDialogListener() {
  if (dialog_) {
    disconnect(dialog_, nullptr, this, nullptr);
  }
}

bool AppUpdateDialogListener::event(QEvent* event) {
  // Placed below the holder directly or with its ancestors: either way it finds it by the time it
  // is shown.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    dependenciesChanged();
  }
  if (event->type() == QEvent::Show && openWhenShown_) {
    openWhenShown_ = false;
    QTimer::singleShot(0, this, &AppUpdateDialogListener::showUpdateDialog);
  }
  return QWidget::event(event);
}

// Runs many times over the widget's life, so each part compares with the pointer it kept and
// connects only on a change; otherwise one signal would be handled several times. Without a holder
// the existing connections stay as they are.
void AppUpdateDialogListener::dependenciesChanged() {
  AppUpdatesState* updates = AppUpdates::of(this);
  if (updates == nullptr) {
    return;
  }
  if (updates != updates_) {
    if (updates_) {
      disconnect(updates_.data(), nullptr, this, nullptr);
    }
    updates_ = updates;
    connect(updates, &AppUpdatesState::controllerChanged, this,
            &AppUpdateDialogListener::dependenciesChanged);
  }
  VernaLiftController* controller = updates->controller();
  if (controller != controller_) {
    if (controller_) {
      disconnect(controller_.data(), nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller != nullptr) {
      connect(controller, &VernaLiftController::stateChanged, this,
              &AppUpdateDialogListener::onUpdaterStateChanged);
      // Taken over at once, so that a later step from this state to another actionable one does
      // not count as a new entry.
      lastState_ = controller->state();
      maybeShowForCurrentState();
    }
  }
  ManualUpdateCheckNotifier* manualCheck = &updates->manualCheckResult();
  if (manualCheck != manualCheck_) {
    if (manualCheck_) {
      disconnect(manualCheck_.data(), nullptr, this, nullptr);
    }
    manualCheck_ = manualCheck;
    connect(manualCheck, &ManualUpdateCheckNotifier::published, this,
            &AppUpdateDialogListener::onManualCheckChanged);
  }
}

void AppUpdateDialogListener::maybeShowForCurrentState() {
  if (!controller_ || dialogShown_ || !isActionableUpdateState(controller_->state())) {
    return;
  }
  dialogShown_ = true;
  // After the current frame, and only while the listener is there (the timer's context).
  QTimer::singleShot(0, this, &AppUpdateDialogListener::showUpdateDialog);
}

void AppUpdateDialogListener::onUpdaterStateChanged() {
  const UpdateState& state = controller_->state();
  // Only the step from a non-actionable state counts. Going from UpdateAvailable straight to
  // UpdateReadyToInstall asks for nothing, but with UpdateDownloading in between the last step
  // asks for a dialog again, which opens if the earlier one was closed meanwhile.
  if (isActionableUpdateState(state) && !(lastState_ && isActionableUpdateState(*lastState_))) {
    maybeShowForCurrentState();
  }
  lastState_ = state;
}

void AppUpdateDialogListener::showUpdateDialog() {
  // The controller can be destroyed between the request and this turn; giving the claim back lets
  // a later controller open its dialog.
  if (!controller_) {
    dialogShown_ = false;
    return;
  }
  if (!isVisible()) {
    // dialogShown_ stays set while waiting, so further states queue no second dialog; the next
    // Show event clears this flag and tries again.
    openWhenShown_ = true;
    return;
  }
  // French button labels need more than the usual width: the box grows to them.
  dialog_ = openAppDialog(this, new AppUpdateDialog(*controller_),
                          {.height = kDialogHeight, .width = kDialogWidth, .growToContent = true});
  connect(dialog_, &AppDialog::finishedWith, this, [this] { dialogShown_ = false; });
}

void AppUpdateDialogListener::onManualCheckChanged(ManualUpdateCheckResult result) {
  if (result == ManualUpdateCheckResult::ManualUpdateCheckUpToDate) {
    showAppAlertDialog(this, new QLabel, &AppLocalizations::upToDate, {.height = kAlertHeight});
  } else if (result == ManualUpdateCheckResult::ManualUpdateCheckFailed) {
    QLabel* text = alertMessage(&AppLocalizations::errorOccurredPleaseTryAgain);
    // Never squeezed below its lines in the low alert.
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The check failed, not an update: the reason is in the failure log.
    showAppAlertDialog(this, text, &AppLocalizations::updateCheckFailed, {.height = kAlertHeight});
  }
}

}  // namespace glowmere::update
