#include "frame/window_manager.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>

namespace glowmere {

namespace {

constexpr QSize kMinimumSize{500, 400};

// A stored length in whole pixels; a length that is not a number or beyond any widget's size gives
// the largest widget size, which the window manager then bounds by the screen.
int storedWindowLength(double stored) {
  if (!(stored > 0)) return 0;
  if (stored >= QWIDGETSIZE_MAX) return QWIDGETSIZE_MAX;
  return static_cast<int>(std::lround(stored));
}

// Centres the window, frame included, on the screen's available area.
void centerOn(QWidget& window, const QScreen& screen) {
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen.availableGeometry().center());
  window.move(frame.topLeft());
}

// Calls `onFramed` once, when the window system has put its frame around `window`.
class FrameWatcher : public QObject {
 public:
  FrameWatcher(QWidget& window, std::function<void()> onFramed)
      : window_(window), onFramed_(std::move(onFramed)) {
    window_.installEventFilter(this);
    QTimer::singleShot(0, this, [this] { check(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      QTimer::singleShot(0, this, [this] { check(); });
    }
    return false;
  }

 private:
  void check() {
    if (done_ || window_.frameGeometry().size() == window_.size()) return;
    done_ = true;
    window_.removeEventFilter(this);
    onFramed_();
    deleteLater();
  }

  QWidget& window_;
  std::function<void()> onFramed_;
  bool done_ = false;
};

}  // namespace

QWidget& WidgetWindowManager::window() const {
  if (!window_) throw std::logic_error("The application's window is gone.");
  return *window_;
}

void WidgetWindowManager::waitUntilReadyToShow(std::function<void()> callback) {
  QTimer::singleShot(0, &window(), std::move(callback));
}

void WidgetWindowManager::setMinimumSize(QSize size) {
  window().setMinimumSize(size);
}

void WidgetWindowManager::setSize(QSize size) {
  QWidget& shown = window();
  const QScreen* screen = shown.screen();
  if (!screen) throw std::runtime_error("The window is on no screen.");
  // A size beyond the screen (a stored size from another display, or a corrupt one) would ask the
  // display server for a window buffer of gigabytes.
  shown.resize(size.boundedTo(screen->availableGeometry().size()));
}

void WidgetWindowManager::center() {
  QWidget& shown = window();
  const QScreen* screen = shown.screen();
  if (!screen) throw std::runtime_error("The window is on no screen.");
  centerOn(shown, *screen);
}

void WidgetWindowManager::show() {
  window().show();
  keepFrameOnScreen();
}

// The window system frames a window (its title bar, its borders) only once it is shown: a window as
// large as the available area, or nearly, then reaches past the screen with its title bar. Once the
// frame is known, a window whose frame does not fit is cut by the frame's size and centred, so the
// title bar stays in reach.
void WidgetWindowManager::keepFrameOnScreen() {
  QWidget& shown = window();
  auto* watcher = new FrameWatcher(shown, [&shown] {
    const QScreen* screen = shown.screen();
    if (!screen || screen->availableGeometry().contains(shown.frameGeometry())) return;
    const QSize frame = shown.frameGeometry().size() - shown.size();
    shown.resize(
        (screen->availableGeometry().size() - frame).expandedTo(shown.minimumSize()).boundedTo(shown.size()));
    centerOn(shown, *screen);
  });
  watcher->setParent(&shown);
}

void WidgetWindowManager::focus() {
  QWidget& shown = window();
  shown.raise();
  shown.activateWindow();
}

bool WidgetWindowManager::isVisible() const {
  return window_ && window_->isVisible();
}

QCoro::Task<void> onWindowReady(WindowManager& windows, engine::UiApi& ui, std::chrono::milliseconds settle) {
  std::exception_ptr failure;
  try {
    const engine::UIConfig stored = co_await ui.qxrootApiUiUiConfigRead();
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(settle);
    co_await qCoro(wait).waitForTimeout();
    windows.setMinimumSize(kMinimumSize);
    windows.setSize(
        QSize(storedWindowLength(stored.windowWidth()), storedWindowLength(stored.windowHeight())));
    windows.center();
  } catch (...) {
    failure = std::current_exception();
  }
  windows.show();
  windows.focus();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace glowmere
