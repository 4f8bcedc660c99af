#include "pages/library/export_save_dialog.h"

#include <QFileInfo>
#include <QPointer>

#include "pages/common/unawaited_task.h"
#include "pages/library/filename_util.h"
#include "pages/library/library_list_controller.h"
#include "pages/library/replace_file_dialog.h"

namespace glowmere {

ExportSaveDialog::ExportSaveDialog(QWidget* parent, const QString& suggestedName, const QString& extension)
    : QFileDialog(parent), extension_(extension) {
  // The chooser speaks the language of the window it opens over, as the question it asks does.
  setAttribute(Qt::WA_WindowPropagation);
  unsetLocale();
  setOption(QFileDialog::DontUseNativeDialog);
  // The toolkit's own question sees only the typed name; this dialog asks about the file written.
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilter(QStringLiteral("(*.%1)").arg(extension));
  setDefaultSuffix(extension);
  selectFile(suggestedName);
}

QString ExportSaveDialog::chosenFile() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : withExtension(files.constFirst(), extension_);
}

void ExportSaveDialog::accept() {
  const QStringList files = selectedFiles();
  // No name, or a folder to open: the toolkit's dialog handles those.
  if (files.isEmpty() || QFileInfo(files.constFirst()).isDir()) {
    QFileDialog::accept();
    return;
  }
  const QString file = chosenFile();
  if (QFileInfo::exists(file)) {
    runUnawaited(askToReplace(file), QString::fromLatin1(kLibraryLoggerName),
                 QStringLiteral("Asking whether to replace the exported file"));
    return;
  }
  QFileDialog::accept();
}

QCoro::Task<> ExportSaveDialog::askToReplace(QString file) {
  const QPointer<ExportSaveDialog> self(this);
  const bool replace = co_await showReplaceFileDialog(this, QFileInfo(file).fileName());
  if (self && replace) QFileDialog::accept();
}

}  // namespace glowmere
