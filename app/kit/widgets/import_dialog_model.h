#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace glowmere {

class AppLocalizations;

enum class ImportPhase { selectingFiles, importing, showError, finished };

// The error prefixes of the import flow; the same in every language.
namespace import_errors {
inline const QString selectingFiles = QStringLiteral("Error selecting files: ");
inline const QString unexpected = QStringLiteral("Unexpected error: ");
}  // namespace import_errors

// What importing one file came to: the error text of a failure, or on success the name of the
// stored record that the import replaced, if it replaced one.
struct ImportOutcome {
  std::optional<QString> error{};
  std::optional<QString> replaced{};
};

// The import flow without its window: choose files, import them one after another, stop on the
// first failure until the user skips it, and count the files imported.
class ImportDialogModel : public QObject {
  Q_OBJECT

 public:
  // None when the user cancelled the choice.
  using FileChooser = std::function<QCoro::Task<std::optional<QStringList>>()>;
  // It may also throw.
  using Importer = std::function<QCoro::Task<ImportOutcome>(const QString& path)>;

  ImportDialogModel(FileChooser chooser, Importer importer, QObject* parent = nullptr);

  // Runs the chooser and then the imports; call once, when the dialog is first shown.
  QCoro::Task<> start();
  // Leaves the failing file and goes on with the next; only in phase showError.
  QCoro::Task<> skip();

  ImportPhase phase() const { return phase_; }
  const QStringList& paths() const { return paths_; }
  int index() const { return index_; }
  int importedCount() const { return importedCount_; }
  // The names of the stored records that imported files replaced, in import order.
  const QStringList& replacedNames() const { return replacedNames_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  const std::optional<QString>& currentPath() const { return currentPath_; }
  bool noFileChosen() const { return noFileChosen_; }

  // The line shown in phase showError: the per-file message naming the file, or the chooser's
  // error alone.
  QString errorLine(const AppLocalizations& texts) const;
  // The line shown in phase finished: the count, then the records replaced when there are any.
  QString summaryLine(const AppLocalizations& texts) const;

 signals:
  void changed();
  // The choice ended without a file: the dialog closes itself.
  void closeRequested();

 private:
  QCoro::Task<> importNext();
  void setPhase(ImportPhase phase);

  FileChooser chooser_;
  Importer importer_;
  ImportPhase phase_ = ImportPhase::selectingFiles;
  QStringList paths_;
  int index_ = 0;
  int importedCount_ = 0;
  QStringList replacedNames_;
  std::optional<QString> errorText_;
  std::optional<QString> currentPath_;
  bool noFileChosen_ = false;
};

}  // namespace glowmere
