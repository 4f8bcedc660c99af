#pragma once

#include <QWidget>

#include <functional>
#include <memory>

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

}  // namespace glowmere
