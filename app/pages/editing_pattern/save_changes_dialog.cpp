/*
 * Puts the save-or-discard question into an alert with two asynchronous actions and reduces the
 * alert's result to whether the caller may go on.
 */
#include "pages/editing_pattern/save_changes_dialog.h"

#include <QLabel>

#include <optional>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"

namespace glowmere {

namespace {

QCoro::Task<> nothing() {
  co_return;
}

}  // namespace

QCoro::Task<bool> showSaveChangesDialog(QWidget* parent, std::function<QCoro::Task<>()> save,
                                        std::function<QCoro::Task<>()> dontSave) {
  // Calling an empty std::function throws std::bad_function_call, so a missing action becomes a
  // coroutine that finishes at once.
  if (!dontSave) dontSave = nothing;
  QLabel* question = alertMessage(&AppLocalizations::saveChangesQuestion);
  // Named values: g++ 12 destroys a temporary inside a co_await expression twice.
  AlertOptions options{.primaryAction = AppAlertAction{&AppLocalizations::saveButtonLabel,
                                                       AppButtonStyle::primary, std::move(save)},
                       .secondaryAction = AppAlertAction{&AppLocalizations::dontSave,
                                                         AppButtonStyle::secondary, std::move(dontSave)}};
  const CatalogueText title = &AppLocalizations::unsavedChanges;
  const std::optional<AppAlertResult> result =
      co_await showAppAlertDialog(parent, question, title, std::move(options));
  // An alert that ends without a result counts as staying, like cancel; other results let the
  // caller leave.
  co_return result&&* result != AppAlertResult::cancel;
}

}  // namespace glowmere
