#include "pages/library/library_file_chooser.h"

#include <QFileDialog>

namespace glowmere {

std::unique_ptr<QFileDialog> DialogFileChooser::saveDialog(QWidget* parent, const QString& suggestedName,
                                                           const QString& extension) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("(*.%1)").arg(extension));
  dialog->setDefaultSuffix(extension);
  dialog->selectFile(suggestedName);
  return dialog;
}

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QWidget* parent, const QString& suggestedName,
                                                                const QString& extension) {
  const std::unique_ptr<QFileDialog> dialog = saveDialog(parent, suggestedName, extension);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().constFirst();
}

QCoro::Task<std::optional<QStringList>> DialogFileChooser::openFiles(QWidget* parent, const QString& title,
                                                                     const QString& extension) {
  const QStringList chosen =
      QFileDialog::getOpenFileNames(parent, title, QString(), QStringLiteral("(*.%1)").arg(extension));
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace glowmere
