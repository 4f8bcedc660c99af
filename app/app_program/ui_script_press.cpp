#include "app_program/ui_script_press.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <chrono>
#include <iostream>

#include "app_program/ui_script_wait.h"

namespace glowmere {

namespace {

// Watches the first button press that comes from the window system and its release: lets them
// through when the press reaches the control or its child, and swallows both otherwise.
class PressGuard : public QObject {
 public:
  explicit PressGuard(QWidget* control) : control_(control) { qApp->installEventFilter(this); }
  ~PressGuard() override { qApp->removeEventFilter(this); }
  PressGuard(const PressGuard&) = delete;
  PressGuard& operator=(const PressGuard&) = delete;

  bool released() const { return released_; }
  // Whether the press reached the control, judged as it arrived: the click may delete the control.
  bool pressedControl() const { return pressedControl_; }
  const QString& pressedDescription() const { return pressedDescription_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // A press soon after the last click at the same place arrives as a double click too.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!event->spontaneous() || !watched->isWidgetType() || (!press && type != QEvent::MouseButtonRelease)) {
      return false;
    }
    const auto* widget = static_cast<const QWidget*>(watched);
    if (!pressed_) {
      // A release of a press from before this one.
      if (!press) return false;
      pressed_ = true;
      pressedControl_ = control_ && (widget == control_ || control_->isAncestorOf(widget));
      pressedDescription_ = describeCover(widget);
    }
    if (!press) released_ = true;
    return !pressedControl_;
  }

 private:
  // Events that come before the press may delete the control.
  QPointer<QWidget> control_;
  bool pressed_ = false;
  bool pressedControl_ = false;
  bool released_ = false;
  QString pressedDescription_;
};

}  // namespace

QString describeCover(const QWidget* cover) {
  if (cover == nullptr) return QStringLiteral("nothing");
  QString description = QString::fromLatin1(cover->metaObject()->className());
  for (const QWidget* named = cover; named != nullptr; named = named->parentWidget()) {
    if (!named->objectName().isEmpty()) return description + QStringLiteral(" in #") + named->objectName();
  }
  return description;
}

bool pressAimedControl(const QString& name, const std::function<QWidget*()>& aim,
                       const std::function<bool()>& press, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  QString reached;
  do {
    QWidget* control = aim();
    if (control == nullptr) return false;
    const PressGuard guard(control);
    if (!press()) return false;
    if (!waitUntil([&guard] { return guard.released(); }, limitMs)) {
      std::cerr << QStringLiteral("the click on \"%1\" never arrived").arg(name).toStdString() << std::endl;
      return false;
    }
    if (guard.pressedControl()) return true;
    reached = guard.pressedDescription();
  } while (std::chrono::steady_clock::now() < deadline);
  std::cerr << QStringLiteral("the press on \"%1\" reached %2 instead").arg(name, reached).toStdString()
            << std::endl;
  return false;
}

}  // namespace glowmere
