#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

namespace glowmere {

// Decides when the application may exit: once the engine's shutdown completed, or once
// `limit` passed without it, so a hung engine cannot keep the window from closing.
class AppLifecycleState : public QObject {
  Q_OBJECT

 public:
  using Shutdown = std::function<QCoro::Task<void>()>;
  static constexpr std::chrono::milliseconds kDefaultLimit{5000};

  explicit AppLifecycleState(Shutdown shutdown, std::chrono::milliseconds limit = kDefaultLimit,
                             QObject* parent = nullptr);

  // Completes when the application may exit. The first request starts the shutdown; later ones
  // wait for the same answer.
  QCoro::Task<> handleExitRequest();
  // For the ends that cannot be put off (the main loop ending, the session ending): runs the event
  // loop until the application may exit, starting the shutdown if nothing has asked for it yet.
  void holdUntilExitAllowed();
  bool exitAllowed() const { return allowed_; }

 signals:
  void exitAllowedChanged();

 private:
  static QCoro::Task<> awaitShutdown(QPointer<AppLifecycleState> self, Shutdown shutdown);
  // The first call starts the shutdown and the limit; later ones do nothing.
  void startShutdown();
  void allow();

  Shutdown shutdown_;
  std::chrono::milliseconds limit_;
  bool requested_ = false;
  bool allowed_ = false;
};

// The outermost app-wide holder: every way the application ends waits until the engine has shut
// down through `shutdown`, given by its owner, at most the state's limit. The window's close first asks the
// unsaved-changes guard of the navigation holder below, as leaving a page does; a refusal keeps the window
// open, and the engine's shutdown starts only once the guard has let the close go on. The close is then put
// off and done once the engine is down; a quit that the window's close cannot stop (QCoreApplication::exit, a
// quit with no window shown) and the end of the user's session hold the application's last step until then.
// Shows its child unchanged.
class AppLifecycle : public QWidget {
  Q_OBJECT

 public:
  explicit AppLifecycle(QWidget* child, AppLifecycleState::Shutdown shutdown,
                        std::chrono::milliseconds limit = AppLifecycleState::kDefaultLimit,
                        QWidget* parent = nullptr);
  ~AppLifecycle() override;

  const AppLifecycleState& state() const { return state_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> closeAfterShutdown();
  // Whether the unsaved-changes guard below lets the window close; true without a guard.
  QCoro::Task<bool> mayLeave();

  AppLifecycleState state_;
  QPointer<QWidget> window_;
  // The guard's question is open: another close request waits for its answer.
  bool asking_ = false;
  // The guard let the window close: the rest waits only for the engine.
  bool leaving_ = false;
};

}  // namespace glowmere
