#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_button.h"

namespace glowmere {

class DialogButtons;

struct AppAlertAction {
  CatalogueText label;
  AppButtonStyle style = AppButtonStyle::primary;
  std::function<QCoro::Task<>()> onPressed;
};

enum class AppAlertResult { primary, secondary, cancel };

// A title, a content and up to two actions besides Cancel. While an action runs, the action
// buttons are disabled so the action cannot run twice, and Cancel, Escape and the barrier still
// close the alert; a failing action is logged and the alert stays open and usable. The title and
// the buttons follow the locale of the window the alert is shown over; the title is plain text.
class AppAlert : public QWidget {
  Q_OBJECT

 public:
  AppAlert(CatalogueText title, QWidget* content, std::optional<AppAlertAction> primaryAction,
           std::optional<AppAlertAction> secondaryAction, QWidget* parent = nullptr);

 private:
  void buildButtons();
  QCoro::Task<> onSubmit(AppAlertAction action, AppAlertResult result);

  std::optional<AppAlertAction> primaryAction_;
  std::optional<AppAlertAction> secondaryAction_;
  DialogButtons* buttons_ = nullptr;
  bool running_ = false;
};

struct AlertOptions {
  int height = 150;
  std::optional<AppAlertAction> primaryAction{};
  std::optional<AppAlertAction> secondaryAction{};
};

// Shows an alert and completes with how it closed, or none (Close, or dismissed).
QCoro::Task<std::optional<AppAlertResult>> showAppAlertDialog(QWidget* parent, QWidget* content,
                                                              CatalogueText title, AlertOptions options = {});

// An alert's word-wrapped message, shown as plain text: a file name or an engine's message may
// hold anything.
QLabel* alertMessage(const QString& text);

// An alert's word-wrapped message read from the catalogue; it follows the locale as the alert does.
QLabel* alertMessage(CatalogueText text);

}  // namespace glowmere
