#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "widgets/kit/dialog_actions.h"

namespace glowmere {

// Size of a dialog's box: fixed, or fractions of the window's area when both factors are given.
struct DialogSize {
  int height = 200;
  int width = 300;
  std::optional<double> heightFactor{};
  std::optional<double> widthFactor{};
};

// The modal frame every dialog uses: a rounded dark box of exactly the requested size, its
// content inside DialogActions, all inside the dark theme.
class AppDialog : public QDialog {
  Q_OBJECT

 public:
  AppDialog(QWidget* content, const DialogSize& size, QWidget* parent);
  ~AppDialog() override;

  // Closes the dialog that holds `inside` with a value, or without one.
  static void closeWith(QWidget* inside, std::optional<QVariant> value = std::nullopt);
  // The box size for a window area.
  static QSize boxSize(const DialogSize& size, QSize available);

  DialogActions* actions() const { return actions_; }

  void done(int code) override;

 signals:
  // Emitted once, when the dialog closes for any reason.
  void finishedWith(std::optional<QVariant> result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void finish(std::optional<QVariant> result);

  DialogActions* actions_;
  bool finished_ = false;
};

// Carries a dialog's result to its awaiting coroutine. It belongs to the coroutine, not the
// dialog, so the result still arrives when the dialog is gone by the time the coroutine resumes.
class DialogOutcome : public QObject {
  Q_OBJECT

 signals:
  void delivered(std::optional<QVariant> result);
};

// Opens the dialog without a nested event loop and returns it at once.
AppDialog* openAppDialog(QWidget* parent, QWidget* content, const DialogSize& size = {});

// Opens the dialog and completes with the value it closes with, or none.
QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* parent, QWidget* content, DialogSize size = {});

}  // namespace glowmere
