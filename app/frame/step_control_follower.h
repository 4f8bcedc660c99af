#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace glowmere {

// Keeps the control a tutorial step asks for in view: whenever a control of that object name
// appears beside `overlay` (among its parent's widgets), it or a widget around it is shown or
// resized, or its page's layout moves it, it scrolls every scroll area around the control until the control
// is in view (the innermost first), then calls `onMoved`, once per turn of the event loop. Widgets of the
// overlay itself are never the control and never trigger it.
class StepControlFollower : public QObject {
 public:
  StepControlFollower(QWidget* overlay, std::function<void()> onMoved);
  ~StepControlFollower() override;

  // The object name to follow, or none to follow nothing; a new name is brought into view at once.
  void follow(std::optional<QString> name);
  // The shown control of the followed name, or null.
  QWidget* control() const;
  // In the next turn of the event loop: the control brought into view, then `onMoved`.
  void schedule();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bringIntoView();

  QWidget* overlay_;
  std::function<void()> onMoved_;
  std::optional<QString> name_;
  QPointer<QWidget> last_;
  bool scheduled_ = false;
};

}  // namespace glowmere
