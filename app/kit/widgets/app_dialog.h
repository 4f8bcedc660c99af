#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <optional>

#include "kit/widgets/dialog_actions.h"

namespace glowmere {

// How a dialog is shown: the size of its box, fixed or fractions of the window's area when both
// factors are given, and whether a press on the barrier (or Escape) closes it without a result.
struct DialogOptions {
  int height = 200;
  int width = 300;
  std::optional<double> heightFactor{};
  std::optional<double> widthFactor{};
  bool barrierDismissible = true;
  // The box grows past its size to what its content needs (wrapped text, a row of long labels),
  // as far as the window allows.
  bool growToContent = false;
  // How long an opened dialog may take to reach the screen while its window is on screen.
  std::chrono::milliseconds showLimit{10000};
};

// The modal frame every dialog uses: a barrier over the window behind (the part of it on its
// screen), dimmed with the toolkit's standard barrier colour, and on it a rounded dark box of exactly
// the requested size holding the content inside DialogActions, all inside the dark theme. A press on the
// barrier, or Escape, closes a dismissible dialog without a result; a dialog that is not dismissible ends
// only through its content. Without a window behind it the dialog is the box alone. A dialog the window
// system never puts on screen, while its window is there, is raised once more and then closed
// without a result: an invisible modal dialog would otherwise hold every click and every close of
// the window for good.
class AppDialog : public QDialog {
  Q_OBJECT

 public:
  // Black at alpha 138 (54 %).
  static constexpr QRgb kBarrierColor = 0x8A000000;
  static constexpr QRgb kBoxColor = 0xFF282828;

  AppDialog(QWidget* content, const DialogOptions& options, QWidget* parent);
  ~AppDialog() override;

  // Closes the dialog that holds `inside` with a value, or without one.
  static void closeWith(QWidget* inside, std::optional<QVariant> value = std::nullopt);
  // The box size for a window area.
  static QSize boxSize(const DialogOptions& options, QSize available);

  DialogActions* actions() const { return actions_; }
  // The dialog's box; the rest of the dialog is the barrier.
  QWidget* box() const { return box_; }

  // Shows the dialog over its window and focused; over a window not shown yet, once it is shown.
  void openOverWindow();

  void done(int code) override;

 signals:
  // Emitted once, when the dialog closes for any reason.
  void finishedWith(std::optional<QVariant> result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void finish(std::optional<QVariant> result);
  // Covers the part of the window behind that is on its screen and centres the box on it.
  void coverWindow();
  // Sizes the box and centres it on the dialog.
  void placeBox();
  void bringToFront();
  // Opens the dialog and watches whether it reaches the screen.
  void openWatched();
  // Gives up on a dialog still off screen while its window is on screen, once raised again.
  void checkShown(bool raisedAgain);

  DialogOptions options_;
  QPointer<QWidget> behind_;
  QWidget* box_;
  DialogActions* actions_;
  bool finished_ = false;
  bool waitingForWindow_ = false;
};

// Carries a dialog's result to its awaiting coroutine. It belongs to the coroutine, not the
// dialog, so the result still arrives when the dialog is gone by the time the coroutine resumes.
class DialogOutcome : public QObject {
  Q_OBJECT

 signals:
  void delivered(std::optional<QVariant> result);
};

// Opens the dialog without a nested event loop and returns it at once.
AppDialog* openAppDialog(QWidget* parent, QWidget* content, const DialogOptions& options = {});

// Opens the dialog and completes with the value it closes with, or none.
QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* parent, QWidget* content,
                                                   DialogOptions options = {});

}  // namespace glowmere
