#pragma once

#include <QObject>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/api/app_events.h"

namespace glowmere {

// The relay's channel: any number of listeners, no history. Each event reaches the listeners
// subscribed when it arrived, in arrival order, in a later step of the UI thread.
class AppEventsState : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const engine::AppEvent&)>;

  // A listener's handle, owned by its screen; the relay never cancels it. Cancelling it, or
  // destroying it with the screen, ends the deliveries at once, including those already under
  // way, so a screen that went away is never called back. Movable, not copyable.
  class Subscription {
   public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel();

   private:
    friend class AppEventsState;
    struct Entry;
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
  };

  explicit AppEventsState(QObject* parent = nullptr);
  ~AppEventsState() override;

  // A failure the listener raises is logged under `loggerName`, and the other listeners still
  // receive the event.
  [[nodiscard]] Subscription listen(QString loggerName, Listener listener);
  // The same, with the relay's own logger name for the listener's failures.
  [[nodiscard]] Subscription listen(Listener listener);
  // The forwarding step: hands the event to the listeners subscribed now; dropped once closed.
  void add(engine::AppEvent event);
  void close();

 private:
  std::vector<std::shared_ptr<Subscription::Entry>> listeners_;
  bool closed_ = false;
};

// Opens an app-event stream, listening with the two callbacks; returns how to stop listening.
using AppEventSource = std::function<std::function<void()>(std::function<void(engine::AppEvent)> onEvent,
                                                           std::function<void(std::exception_ptr)> onError)>;

// The app-wide relay of the engine's app events, placed once around all routes: it opens the
// stream once from `source`, given by its owner, and forwards every event unchanged to its channel.
class AppEvents : public QWidget {
  Q_OBJECT

 public:
  explicit AppEvents(QWidget* child, AppEventSource source, QWidget* parent = nullptr);
  ~AppEvents() override;

  // The relay of the nearest AppEvents at or above `widget`; throws std::logic_error without one.
  static AppEventsState& of(const QWidget* widget);

  AppEventsState& state() { return state_; }

 private:
  AppEventsState state_;
  std::function<void()> stopForwarding_;
};

}  // namespace glowmere
