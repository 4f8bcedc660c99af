/*
 * Handles the failed write of an export: a warning goes to the log, then an alert opens over the
 * page.
 */
#include "pages/library/library_exchange.h"

#include <QLabel>

#include "bridge/listener_failure.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"
#include "logging/logger.h"
#include "pages/library/library_list_controller.h"

namespace glowmere {

QCoro::Task<> reportExportFailure(QPointer<QWidget> page, std::exception_ptr failure) {
  const logging::LogError error = engine::logErrorOf(failure);
  logging::Logger(QString::fromLatin1(kLibraryLoggerName))
      .log(logging::log_levels::kWarning, QStringLiteral("Exporting to a file failed."), error);
  // Checked after logging, so the failure is recorded even when the page was closed during the
  // write.
  if (!page) co_return;
  QLabel* message = alertMessage(error.text);
  const CatalogueText title = &AppLocalizations::exportFailed;
  co_await showAppAlertDialog(page, message, title);
}

}  // namespace glowmere
