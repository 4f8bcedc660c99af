#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "kit/widgets/import_dialog_model.h"

namespace glowmere {

class AppDialog;
class AppProgressBar;

// The screen of the import flow: title, then progress, the error with Skip and Cancel, or the
// result with Finish, as the model's phase says.
class AppImportDialog : public QWidget {
  Q_OBJECT

 public:
  AppImportDialog(ImportDialogModel::FileChooser chooser, ImportDialogModel::Importer importer,
                  std::function<void()> onFinish, QWidget* parent = nullptr);

  ImportDialogModel& model() { return *model_; }
  // The line under the title in the current phase (progress, error or result).
  QString messageLine() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  QWidget* buildBody();

  ImportDialogModel* model_;
  std::function<void()> onFinish_;
  QLabel* title_;
  QPointer<QWidget> body_;
  QPointer<QLabel> message_;
};

// Opens the import dialog (200 by 200), starts the choice and returns at once.
AppDialog* showAppImportDialog(QWidget* parent, ImportDialogModel::Importer importer,
                               std::function<void()> onFinish, ImportDialogModel::FileChooser chooser);

}  // namespace glowmere
