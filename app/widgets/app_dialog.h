#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glowmere {

// Holds the default step of the button row a dialog currently shows, if any.
class DialogActionsController {
 public:
  // Replaces any earlier registration.
  void registerDefault(const void* owner, std::function<void()> step);
  // Clears the registration only when it is still the owner's.
  void unregister(const void* owner);
  // False when nothing is registered; otherwise runs the step and returns true.
  bool invokeDefault();

 private:
  const void* owner_ = nullptr;
  std::function<void()> step_;
};

// Turns Enter (not a repeat), outside text fields, into a press of the dialog's default button.
class DialogActions : public QWidget {
  Q_OBJECT

 public:
  explicit DialogActions(QWidget* child, QWidget* parent = nullptr);

  // The controller of the nearest enclosing DialogActions, none outside a dialog.
  static std::shared_ptr<DialogActionsController> maybeOf(const QWidget* widget);
  const std::shared_ptr<DialogActionsController>& controller() const { return controller_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::shared_ptr<DialogActionsController> controller_ = std::make_shared<DialogActionsController>();
};

// The row at a dialog's foot, 35 high. Children are listed in reverse display order, so the
// first stands at the right end. While shown, it makes Enter press the last enabled primary
// AppButton of the list.
class DialogButtons : public QWidget {
  Q_OBJECT

 public:
  explicit DialogButtons(std::vector<QWidget*> children, QWidget* parent = nullptr);
  ~DialogButtons() override;

  // The press callback of the default button, none when no button qualifies.
  std::function<void()> defaultAction() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void registerWithDialog();

  std::vector<QPointer<QWidget>> children_;
  std::weak_ptr<DialogActionsController> registered_;
};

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
