/*
 * Runs an import as a chain of coroutines: start() awaits the chooser, stores the paths and hands
 * over to importNext(), which works through them from index_ until one fails or the list ends. A
 * failure ends that run in showError, and skip() steps past the file and enters the same loop
 * again, so index_, paths_ and the counts carry the state from one run to the next.
 */
#include "kit/widgets/import_dialog_model.h"

#include <QFileInfo>
#include <QPointer>
#include <exception>

#include "kit/l10n/app_localizations.h"

namespace glowmere {

namespace {

QString textOf(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

}  // namespace

ImportDialogModel::ImportDialogModel(FileChooser chooser, Importer importer, QObject* parent)
    : QObject(parent), chooser_(std::move(chooser)), importer_(std::move(importer)) {}

void ImportDialogModel::setPhase(ImportPhase phase) {
  phase_ = phase;
  emit changed();
}

QCoro::Task<> ImportDialogModel::start() {
  QPointer<ImportDialogModel> self(this);
  setPhase(ImportPhase::selectingFiles);
  std::optional<QStringList> chosen;
  std::optional<QString> failure;
  try {
    chosen = co_await chooser_();
  } catch (const std::exception& error) {
    // Only locals are written here; members wait until the check below has shown that the model is
    // still alive.
    failure = import_errors::selectingFiles + textOf(error);
  }
  // The dialog may have been closed while the chooser was open.
  if (!self) co_return;
  if (failure) {
    errorText_ = failure;
    setPhase(ImportPhase::showError);
    co_return;
  }
  if (!chosen || chosen->isEmpty()) {
    noFileChosen_ = true;
    emit closeRequested();
    co_return;
  }
  paths_ = *chosen;
  setPhase(ImportPhase::importing);
  co_await importNext();
}

QCoro::Task<> ImportDialogModel::importNext() {
  QPointer<ImportDialogModel> self(this);
  while (index_ < paths_.size()) {
    currentPath_ = paths_.at(index_);
    errorText_.reset();
    emit changed();
    ImportOutcome outcome;
    try {
      outcome = co_await importer_(*currentPath_);
    } catch (const std::exception& failure) {
      outcome.error = import_errors::unexpected + textOf(failure);
    }
    // A closed dialog imports nothing further.
    if (!self) co_return;
    if (outcome.error) {
      errorText_ = outcome.error;
      setPhase(ImportPhase::showError);
      co_return;
    }
    if (outcome.replaced) replacedNames_ << *outcome.replaced;
    ++importedCount_;
    // Reached on success only, so a failure leaves index_ at the failing file: if the second of
    // three paths fails, index_ stays 1 with importedCount_ at 1, and skip() moves on to index 2
    // without counting it.
    ++index_;
  }
  setPhase(ImportPhase::finished);
}

QCoro::Task<> ImportDialogModel::skip() {
  // Leaving showError before the await makes a repeated skip return here, so it cannot start a
  // second loop over the same index_.
  if (phase_ != ImportPhase::showError) co_return;
  errorText_.reset();
  ++index_;
  setPhase(ImportPhase::importing);
  co_await importNext();
}

QString ImportDialogModel::errorLine(const AppLocalizations& texts) const {
  const QString error = errorText_.value_or(QString());
  // The file's name, not its whole path: the small dialog keeps its room for the reason.
  return currentPath_ ? texts.errorImporting(QFileInfo(*currentPath_).fileName(), error) : error;
}

QString ImportDialogModel::summaryLine(const AppLocalizations& texts) const {
  const QString count = texts.filesImported(importedCount_);
  if (replacedNames_.isEmpty()) return count;
  return count + QLatin1Char('\n') +
         texts.recordsReplaced(replacedNames_.size(), replacedNames_.join(QStringLiteral(", ")));
}

}  // namespace glowmere
