/*
 * Shows a dialog with a title, a content widget and a row of buttons, and reports which button
 * ended it. A press on an action runs it as a coroutine while the alert stays open; success closes
 * the alert with that action's result, and failure is logged and leaves it open for another try.
 * The button row is not updated in place but rebuilt from running_ and the current language, so
 * each change of either must be followed by buildButtons.
 */
#include "kit/widgets/app_alert.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/dialog_buttons.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcAlert, "glowmere.dialogs.alert")

}  // namespace

AppAlert::AppAlert(CatalogueText title, QWidget* content, std::optional<AppAlertAction> primaryAction,
                   std::optional<AppAlertAction> secondaryAction, QWidget* parent)
    : QWidget(parent),
      primaryAction_(std::move(primaryAction)),
      secondaryAction_(std::move(secondaryAction)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  QLabel* titleLabel = plainLabel();
  titleLabel->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(titleLabel);
  column->addStretch(1);
  // The full width, so wrapped text takes the height it needs.
  column->addWidget(content);
  column->addStretch(1);
  // Runs now and again on each change of language. The title function is moved into the lambda
  // because it is needed long after the constructor has returned.
  const auto showTexts = [this, titleLabel, title = std::move(title)] {
    titleLabel->setText(title(AppLocalizations::of(*this)));
    buildButtons();
  };
  showTexts();
  textsFollowLocale(this, showTexts);
}

void AppAlert::buildButtons() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  // While an action runs no action button takes a press, Enter included; Cancel (and Escape)
  // still close the alert, so an action that never ends never traps the user.
  const auto enabled = [this](std::function<void()> callback) {
    return running_ ? std::function<void()>() : std::move(callback);
  };
  std::vector<QWidget*> children;
  if (!primaryAction_ && !secondaryAction_) {
    children.push_back(
        new AppButton({texts.close(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::primary}));
  } else {
    children.push_back(
        new AppButton({texts.cancelButtonLabel(),
                       [this] { AppDialog::closeWith(this, QVariant::fromValue(AppAlertResult::cancel)); },
                       AppButtonStyle::secondary}));
    children.push_back(AppSpacer::w4());
    const auto addAction = [&](const AppAlertAction& action, AppAlertResult result) {
      // The lambda drops the task that onSubmit returns; a QCoro task starts at once and runs on
      // without its Task object.
      children.push_back(
          new AppButton({action.label(texts), enabled([this, action, result] { onSubmit(action, result); }),
                         action.style}));
    };
    if (secondaryAction_) {
      addAction(*secondaryAction_, AppAlertResult::secondary);
      children.push_back(AppSpacer::w4());
    }
    if (primaryAction_) addAction(*primaryAction_, AppAlertResult::primary);
  }
  auto* row = new DialogButtons(children);
  if (buttons_) {
    // replaceWidget hands back the old layout item, not the widget; the item belongs to the caller
    // and is deleted here.
    delete layout()->replaceWidget(buttons_, row);
    // The old row may hold the button whose press led here: it goes once the press is over.
    buttons_->hide();
    buttons_->deleteLater();
    // A child added to a parent that is already visible starts hidden, so the new row is shown at
    // once; before the alert's first show, the alert shows it along with itself.
    if (isVisible()) row->show();
  } else {
    layout()->addWidget(row);
  }
  buttons_ = row;
}

// Takes the action by value: the coroutine needs its own copy, since buildButtons discards the
// button whose callback held it.
QCoro::Task<> AppAlert::onSubmit(AppAlertAction action, AppAlertResult result) {
  QPointer<AppAlert> self(this);
  const QString label = action.label(AppLocalizations::of(*this));
  // Set before the rebuild, which reads it to decide whether the action buttons get their
  // callbacks.
  running_ = true;
  buildButtons();
  bool failed = true;
  try {
    co_await action.onPressed();
    failed = false;
  } catch (const std::exception& error) {
    qCWarning(lcAlert) << "Alert action" << label << "failed:" << error.what();
  } catch (...) {
    qCWarning(lcAlert) << "Alert action" << label << "failed";
  }
  // Cancel works during the action, so the alert may be gone by now; from here on its members are
  // used again.
  if (!self) co_return;
  if (!failed) {
    AppDialog::closeWith(this, QVariant::fromValue(result));
    co_return;
  }
  running_ = false;
  buildButtons();
}

QCoro::Task<std::optional<AppAlertResult>> showAppAlertDialog(QWidget* parent, QWidget* content,
                                                              CatalogueText title, AlertOptions options) {
  auto* alert = new AppAlert(std::move(title), content, std::move(options.primaryAction),
                             std::move(options.secondaryAction));
  const auto value = co_await showAppDialog(parent, alert, {.height = options.height, .growToContent = true});
  // A dialog that ends without a value gives nullopt, which callers can tell apart from the cancel
  // result sent by the Cancel button.
  if (!value) co_return std::nullopt;
  co_return value->value<AppAlertResult>();
}

QLabel* alertMessage(const QString& text) {
  QLabel* message = plainLabel(text);
  message->setWordWrap(true);
  return message;
}

// Starts with an empty label and fills it through one lambda, used both now and on each change of
// language, so the two texts cannot differ.
QLabel* alertMessage(CatalogueText text) {
  QLabel* message = alertMessage(QString());
  const auto showText = [message, text = std::move(text)] {
    message->setText(text(AppLocalizations::of(*message)));
  };
  showText();
  textsFollowLocale(message, showText);
  return message;
}

}  // namespace glowmere
