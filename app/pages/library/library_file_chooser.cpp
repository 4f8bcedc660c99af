/*
 * Offers Qt's file dialogs behind the coroutine interface. Neither method awaits anything: each
 * blocks in a modal dialog until the user answers.
 */
#include "pages/library/library_file_chooser.h"

#include <QFileDialog>

#include "pages/library/export_save_dialog.h"

namespace glowmere {

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QWidget* parent, const QString& suggestedName,
                                                                const QString& extension) {
  ExportSaveDialog dialog(parent, suggestedName, extension);
  // An accepted dialog without a file counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.chosenFile().isEmpty()) co_return std::nullopt;
  co_return dialog.chosenFile();
}

QCoro::Task<std::optional<QStringList>> DialogFileChooser::openFiles(QWidget* parent, const QString& title,
                                                                     const QString& extension) {
  const QStringList chosen =
      QFileDialog::getOpenFileNames(parent, title, QString(), QStringLiteral("(*.%1)").arg(extension));
  // An empty list is how Qt reports a cancelled dialog.
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace glowmere
