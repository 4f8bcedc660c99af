#pragma once

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QObject>
#include <QTest>

#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"

namespace glowmere::testing {

// Holds a coroutine until the test opens it.
class Gate : public QObject {
  Q_OBJECT

 public:
  QCoro::Task<> wait() { co_await qCoro(this, &Gate::opened); }
  void open() { emit opened(); }

 signals:
  void opened();
};

// A task that answers `value` once the gate opens.
template <typename T>
QCoro::Task<T> heldUntil(Gate& gate, T value) {
  co_await gate.wait();
  co_return value;
}

// Waits until a window is on screen. Tests run side by side on one display, so they never
// rely on a window being active: keys go straight to the window's focus widget.
inline bool exposed(QWidget* window) {
  return QTest::qWaitForWindowExposed(window);
}

// The one dialog on screen, none when all are closed.
inline AppDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<AppDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

inline AppButton* buttonLabelled(QWidget* root, const QString& label) {
  for (AppButton* button : root->findChildren<AppButton*>()) {
    if (button->text() == label && button->isVisible()) return button;
  }
  return nullptr;
}

// Sends Enter to the window's focus widget and reports whether anyone handled it.
inline bool pressEnter(QWidget* window, bool autoRepeat = false) {
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

// How long finishes() waits before it gives up: long enough for a machine busy with other work,
// so only a coroutine that never ends reaches it.
inline constexpr int kFinishLimitMs = 60000;

// Waits until a coroutine of the test has finished, so nothing resumes after the test. Its end
// may wait on an engine call and on resumptions queued behind a busy event loop.
template <typename Task>
bool finishes(const Task& task) {
  return QTest::qWaitFor([&] { return task.isReady(); }, kFinishLimitMs);
}

// Lets queued shows and deferred deletions run.
inline void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace glowmere::testing
