#pragma once

#include <qcoro/qcorotask.h>

#include <QFileDialog>
#include <QString>

namespace glowmere {

// The toolkit's save chooser as the Library's export uses it. The file an export writes is the
// chosen name with the extension added when it lacks it, so the chooser asks whether to replace
// that file, not the typed one: with "notes.txt.gmeffect" present, typing "notes.txt" asks about
// it. It asks in the application's own alert, in the language of the window it opens over, and
// shows the file name as plain text. The chooser is never the platform's native one, which closes
// before its answer could be checked.
class ExportSaveDialog : public QFileDialog {
  Q_OBJECT

 public:
  ExportSaveDialog(QWidget* parent, const QString& suggestedName, const QString& extension);

  // The file the export writes: the chosen file with the extension; empty before one is chosen.
  QString chosenFile() const;

 public slots:
  void accept() override;

 private:
  QCoro::Task<> askToReplace(QString file);

  QString extension_;
};

}  // namespace glowmere
