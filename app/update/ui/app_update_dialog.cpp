/*
 * Shows the update controller's state as a title, a body and a row of buttons, and turns button
 * presses into controller calls. A state change comes in through `follow`, which either moves the
 * existing progress bar or has `rebuild` make new body and button widgets; `replace` swaps these
 * into the layout. Presses go through `act`, which starts long operations without waiting, so
 * their progress shows as further state changes.
 */
#include "update/ui/app_update_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_progress_bar.h"
#include "kit/widgets/app_progress_ring.h"
#include "kit/widgets/dialog_buttons.h"
#include "logging/logger.h"
#include "update/client/update_failure_log.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// Both values go into one `arg` call, so a "%1" inside the error text is not taken for a
// placeholder.
void warn(const QString& action, const std::exception& error) {
  logging::Logger(kUpdateLoggerName)
      .log(logging::log_levels::kWarning,
           QStringLiteral("The update dialog's %1 failed: %2").arg(action, describeUpdateError(error)));
}

// Runs an operation the dialog starts and does not wait for. Its failure already shows as the
// controller's failed state; the application log records it too.
QCoro::Task<void> runUnawaited(QString action, std::function<QCoro::Task<void>()> operation) {
  // Both parameters are taken by value: the coroutine keeps them in its frame, so they last across
  // the wait.
  try {
    co_await operation();
  } catch (const std::exception& error) {
    warn(action, error);
  }
}

QCoro::Task<void> retry(QPointer<VernaLiftController> controller) {
  co_await controller->checkForUpdates();
  // The controller may be destroyed during the wait, so the pointer is tested again. A check that
  // ends in a state other than an available update stops here.
  if (controller && std::holds_alternative<UpdateAvailable>(controller->state())) {
    co_await controller->downloadUpdate();
  }
}

// The messages may carry the release server's texts: plain text.
QLabel* messageLabel(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  QLabel* label = plainLabel(text);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

AppUpdateDialog::AppUpdateDialog(VernaLiftController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller), column_(new QVBoxLayout(this)), title_(new QLabel) {
  column_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column_->setSpacing(0);
  title_->setFont(AppMaterial::themeData().text(TextRole::titleMedium));
  column_->addWidget(title_);
  column_->addSpacing(kGap);
  // An empty placeholder, so that the first `rebuild` finds a widget in the layout to replace;
  // `buttons_` starts the same way.
  body_ = new QWidget;
  column_->addWidget(body_, 1);
  column_->addSpacing(kGap);
  buttons_ = new QWidget;
  column_->addWidget(buttons_);
  connect(&controller, &VernaLiftController::stateChanged, this, &AppUpdateDialog::follow);
  // The signal reports changes, so the state that already exists is shown here.
  rebuild();
}

void AppUpdateDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) {
    rebuild();
  }
}

void AppUpdateDialog::follow() {
  // Progress of the same download moves the bar; any other change shows the new state whole.
  const auto* downloading = controller_ ? std::get_if<UpdateDownloading>(&controller_->state()) : nullptr;
  if (downloading != nullptr && progressBar_ != nullptr && shownBody_ == UpdateDialogBody::Kind::progress) {
    progressBar_->setValue(updateDialogContent(*downloading, AppLocalizations::of(*this)).body.progress);
    return;
  }
  rebuild();
}

void AppUpdateDialog::rebuild() {
  if (!controller_) {
    return;
  }
  const UpdateDialogContent content = updateDialogContent(controller_->state(), AppLocalizations::of(*this));
  title_->setText(content.title);
  // Cleared first because `buildBody` sets it just for a progress body; otherwise `follow` could
  // use a bar that is about to be deleted.
  progressBar_ = nullptr;
  replace(body_, buildBody(content.body));
  shownBody_ = content.body.kind;
  std::vector<QWidget*> row;
  for (const UpdateDialogButton& button : content.buttons) {
    // Spacers go between buttons, not around them: three buttons give a row of five widgets.
    if (!row.empty()) {
      row.push_back(AppSpacer::w4());
    }
    // Copied because `content` is gone by the time the button is pressed.
    const UpdateDialogAction action = button.action;
    row.push_back(new AppButton({button.label, [this, action] { act(action); }, button.style}));
  }
  replace(buttons_, new DialogButtons(row));
}

QWidget* AppUpdateDialog::buildBody(const UpdateDialogBody& body) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kGap);
  switch (body.kind) {
    case UpdateDialogBody::Kind::message:
      column->addWidget(messageLabel(body.message), 1);
      break;
    case UpdateDialogBody::Kind::progress:
      column->addWidget(messageLabel(body.message));
      progressBar_ = new AppProgressBar(body.progress);
      column->addWidget(progressBar_);
      column->addStretch(1);
      break;
    case UpdateDialogBody::Kind::installing:
      column->addStretch(1);
      column->addWidget(new AppProgressRing, 0, Qt::AlignHCenter);
      column->addWidget(messageLabel(body.message, Qt::AlignHCenter));
      column->addStretch(1);
      break;
    case UpdateDialogBody::Kind::failed: {
      column->addWidget(messageLabel(body.message));
      auto* error = new QPlainTextEdit(body.errorText);
      error->setReadOnly(true);
      error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      error->setFrameShape(QFrame::NoFrame);
      error->setFont(AppMaterial::themeData().text(TextRole::bodySmall));
      // Lets the dialog's own background show behind the text.
      error->viewport()->setAutoFillBackground(false);
      column->addWidget(error, 1);
      break;
    }
    case UpdateDialogBody::Kind::waiting:
      column->addStretch(1);
      column->addWidget(new AppProgressRing, 0, Qt::AlignHCenter);
      column->addStretch(1);
      break;
  }
  return box;
}

void AppUpdateDialog::replace(QWidget*& slot, QWidget* next) {
  // `replaceWidget` hands back the old layout item, which the caller owns; the old widget itself
  // is not deleted by this.
  delete column_->replaceWidget(slot, next);
  // The old widget may hold the button whose press led here: it goes once the press is over.
  slot->hide();
  slot->deleteLater();
  slot = next;
  // A dialog not yet visible shows its children when it is shown; in a visible one the new widget
  // is shown here.
  if (isVisible()) {
    next->show();
  }
}

void AppUpdateDialog::act(UpdateDialogAction action) {
  if (!controller_) {
    return;
  }
  VernaLiftController& controller = *controller_;
  QPointer<VernaLiftController> guarded = controller_;
  switch (action) {
    case UpdateDialogAction::close:
      AppDialog::closeWith(this);
      break;
    case UpdateDialogAction::skip:
      controller.makeSkipUpdate();
      AppDialog::closeWith(this);
      break;
    case UpdateDialogAction::download:
    case UpdateDialogAction::startDownload:
      runUnawaited(QStringLiteral("download"), [&controller] { return controller.downloadUpdate(); });
      break;
    // This call is not awaited as a task, so its exception is caught on the spot; the dialog
    // closes whether or not it failed.
    case UpdateDialogAction::freshDownload:
      try {
        controller.openFreshInstallDownload();
      } catch (const std::exception& error) {
        warn(QStringLiteral("fresh download"), error);
      }
      AppDialog::closeWith(this);
      break;
    case UpdateDialogAction::install:
      runUnawaited(QStringLiteral("install"), [&controller] { return controller.restartApp(); });
      break;
    case UpdateDialogAction::retry:
      // The lambda passes a guarded pointer because `retry` uses the controller again after
      // waiting.
      runUnawaited(QStringLiteral("retry"), [guarded] { return retry(guarded); });
      break;
  }
}

}  // namespace glowmere::update
