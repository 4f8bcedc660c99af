#include "frame/window_manager.h"

#include <QCoro/QCoroTimer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <exception>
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
  QRect frame = shown.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  shown.move(frame.topLeft());
}

void WidgetWindowManager::show() {
  window().show();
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
