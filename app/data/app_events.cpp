/*
 * Relays engine events to listeners below one widget. AppEvents starts the source in its
 * constructor and hands each event to its AppEventsState, which queues one delivery to the
 * listeners registered at that moment. Cancelling only marks an entry, and delivery checks the
 * mark again.
 */
#include "data/app_events.h"

#include <QVBoxLayout>
#include <algorithm>

#include "data/logging/logger.h"
#include "widgets/kit/nearest_ancestor.h"

namespace glowmere {

// Shared between the listener list and the queued deliveries, so a cancel also reaches deliveries
// already under way.
struct AppEventsState::Subscription::Entry {
  Listener listener;
  bool cancelled = false;
};

void AppEventsState::Subscription::cancel() {
  if (entry_) entry_->cancelled = true;
}

AppEventsState::AppEventsState(QObject* parent) : QObject(parent) {}

AppEventsState::~AppEventsState() {
  close();
}

AppEventsState::Subscription AppEventsState::listen(Listener listener) {
  auto entry = std::make_shared<Subscription::Entry>(Subscription::Entry{std::move(listener)});
  listeners_.push_back(entry);
  return Subscription(entry);
}

void AppEventsState::add(engine::AppEvent event) {
  if (closed_) return;
  // Cancelled entries leave the list here, not in cancel(). With no listener left the event is
  // dropped and not kept for later ones.
  std::erase_if(listeners_, [](const auto& entry) { return entry->cancelled; });
  if (listeners_.empty()) return;
  // Delivered in a step of its own, never inside the forwarding step; queued calls keep order.
  QMetaObject::invokeMethod(
      this,
      [receivers = listeners_, event = std::move(event)] {
        // This is the list as add() saw it: a later listener does not get this event, and a
        // listener may call listen() without disturbing the loop.
        for (const auto& entry : receivers) {
          if (!entry->cancelled) entry->listener(event);
        }
      },
      Qt::QueuedConnection);
}

void AppEventsState::close() {
  closed_ = true;
  // Deliveries already queued hold their own copy of the list; Qt discards them once this object
  // is destroyed.
  listeners_.clear();
}

AppEventSource engineAppEventSource() {
  return [](std::function<void(engine::AppEvent)> onEvent, std::function<void(std::exception_ptr)> onError) {
    engine::StreamSubscription subscription =
        engine::createAppEventStream().listen(std::move(onEvent), std::move(onError));
    return std::function<void()>([subscription]() mutable { subscription.cancel(); });
  };
}

AppEvents::AppEvents(QWidget* child, AppEventSource source, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  // The callback holds this, so the source must not call it after stopForwarding_ has run.
  stopForwarding_ = source([this](engine::AppEvent event) { state_.add(std::move(event)); },
                           [](std::exception_ptr error) {
                             // The stream's errors are not the listeners' business; they end the
                             // stream and leave the relay open without further events.
                             QString message;
                             try {
                               std::rethrow_exception(error);
                             } catch (const std::exception& e) {
                               message = QString::fromUtf8(e.what());
                             } catch (...) {
                               message = QStringLiteral("unknown error");
                             }
                             logging::Logger(QStringLiteral("glowmere.app_events"))
                                 .log(logging::log_levels::kWarning,
                                      QStringLiteral("The app-event stream failed: ") + message);
                           });
}

AppEvents::~AppEvents() {
  // Closed first, so that add() ignores an event that arrives while the source is being stopped.
  state_.close();
  stopForwarding_();
}

AppEventsState& AppEvents::of(const QWidget* widget) {
  return requireAncestor<AppEvents>(widget, "AppEvents").state();
}

}  // namespace glowmere
