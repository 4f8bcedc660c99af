#include "pages/editing_pattern/save_changes_dialog.h"

#include <QLabel>

#include <optional>

#include "l10n/app_localizations.h"
#include "widgets/kit/app_alert.h"

namespace glowmere {

namespace {

QCoro::Task<> nothing() {
  co_return;
}

}  // namespace

QCoro::Task<bool> showSaveChangesDialog(QWidget* parent, std::function<QCoro::Task<>()> save,
                                        std::function<QCoro::Task<>()> dontSave) {
  const AppLocalizations& texts = AppLocalizations::of(*parent);
  if (!dontSave) dontSave = nothing;
  auto* question = new QLabel(texts.saveChangesQuestion());
  question->setWordWrap(true);
  // Named values: g++ 12 destroys a temporary inside a co_await expression twice.
  AlertOptions options{
      .primaryAction = AppAlertAction{texts.saveButtonLabel(), AppButtonStyle::primary, std::move(save)},
      .secondaryAction = AppAlertAction{texts.dontSave(), AppButtonStyle::secondary, std::move(dontSave)}};
  const QString title = texts.unsavedChanges();
  const std::optional<AppAlertResult> result =
      co_await showAppAlertDialog(parent, question, title, std::move(options));
  co_return result&&* result != AppAlertResult::cancel;
}

}  // namespace glowmere
