#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <chrono>
#include <functional>

#include "bridge/api/ui_api.h"

namespace glowmere {

// What start-up asks of the window system about the application's one window.
class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // Calls `callback` once the window can be shown: here, once the event loop runs.
  virtual void waitUntilReadyToShow(std::function<void()> callback) = 0;
  virtual void setMinimumSize(QSize size) = 0;
  // Sets the window's size, bounded by the screen's available area, the window system's frame (the
  // title bar) included once it is known.
  virtual void setSize(QSize size) = 0;
  // Centres the window on the screen it is on.
  virtual void center() = 0;
  virtual void show() = 0;
  // Gives the window the keyboard focus.
  virtual void focus() = 0;
  virtual bool isVisible() const = 0;
};

// The window manager of one top-level widget.
class WidgetWindowManager final : public WindowManager {
 public:
  explicit WidgetWindowManager(QWidget& window) : window_(&window) {}

  void waitUntilReadyToShow(std::function<void()> callback) override;
  void setMinimumSize(QSize size) override;
  void setSize(QSize size) override;
  void center() override;
  void show() override;
  void focus() override;
  bool isVisible() const override;

 private:
  QWidget& window() const;
  void keepFrameOnScreen();

  QPointer<QWidget> window_;
};

// Prepares and shows the window: the stored size read, a short settling wait, a minimum of
// 500 x 400, the stored size, centred, shown and focused. A failed step still shows and focuses
// the window, and the failure is then raised to the caller.
QCoro::Task<void> onWindowReady(WindowManager& windows, engine::UiApi& ui,
                                std::chrono::milliseconds settle = std::chrono::milliseconds(100));

}  // namespace glowmere
