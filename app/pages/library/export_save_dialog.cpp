#include "pages/library/export_save_dialog.h"

#include <QFileInfo>
#include <QMessageBox>

#include "frame/filename_util.h"

namespace glowmere {

ExportSaveDialog::ExportSaveDialog(QWidget* parent, const QString& suggestedName, const QString& extension)
    : QFileDialog(parent), extension_(extension) {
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
    askToReplace(file);
    return;
  }
  QFileDialog::accept();
}

void ExportSaveDialog::askToReplace(const QString& file) {
  auto* question = new QMessageBox(
      QMessageBox::Warning, windowTitle(),
      QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName()),
      QMessageBox::Yes | QMessageBox::No, this);
  question->setTextFormat(Qt::PlainText);
  question->setDefaultButton(QMessageBox::No);
  question->setAttribute(Qt::WA_DeleteOnClose);
  connect(question, &QMessageBox::finished, this, [this, question] {
    if (question->clickedButton() == question->button(QMessageBox::Yes)) QFileDialog::accept();
  });
  question->open();
}

}  // namespace glowmere
