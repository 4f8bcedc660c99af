/*
 * Asks through a destructive alert whether a file may be replaced and turns the outcome into a
 * bool. The alert's action does nothing itself; replacing the file is left to the caller.
 */
#include "pages/library/replace_file_dialog.h"

#include <QLabel>

#include <optional>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"

namespace glowmere {

QCoro::Task<bool> showReplaceFileDialog(QWidget* parent, QString fileName) {
  QLabel* question =
      alertMessage([fileName](const AppLocalizations& texts) { return texts.replaceFileQuestion(fileName); });
  // Named values: g++ 12 destroys a temporary inside a co_await expression twice.
  AlertOptions options{.primaryAction =
                           AppAlertAction{&AppLocalizations::replace, AppButtonStyle::destructive,
                                          []() -> QCoro::Task<> { co_return; }}};
  const CatalogueText title = &AppLocalizations::replaceFileTitle;
  const std::optional<AppAlertResult> result =
      co_await showAppAlertDialog(parent, question, title, std::move(options));
  // An alert that closes without a result gives an empty optional, which never equals primary and
  // so answers false.
  co_return result == AppAlertResult::primary;
}

}  // namespace glowmere
