#include "pages/library/library_file_chooser.h"

#include <QFileDialog>

namespace glowmere {

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QWidget* parent,
                                                                const QString& suggestedName) {
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), suggestedName);
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

QCoro::Task<std::optional<QStringList>> DialogFileChooser::openFiles(QWidget* parent, const QString& title,
                                                                     const QString& extension) {
  const QStringList chosen =
      QFileDialog::getOpenFileNames(parent, title, QString(), QStringLiteral("(*.%1)").arg(extension));
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace glowmere
