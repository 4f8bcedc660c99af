#include "kit/data/app_events_relay.h"

#include <QVBoxLayout>
#include <algorithm>

#include "bridge/listener_failure.h"
#include "kit/widgets/nearest_ancestor.h"
#include "logging/logger.h"

namespace glowmere {

namespace {

constexpr const char* kAppEventsLogger = "glowmere.app_events";

}  // namespace

struct AppEventsState::Subscription::Entry {
  QString loggerName;
  Listener listener;
  bool cancelled = false;
};

AppEventsState::Subscription::~Subscription() {
  cancel();
}

AppEventsState::Subscription& AppEventsState::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void AppEventsState::Subscription::cancel() {
  if (!entry_) return;
  // The listener itself stays until deliveries already queued have passed: it may be the one
  // running now.
  entry_->cancelled = true;
  entry_.reset();
}

AppEventsState::AppEventsState(QObject* parent) : QObject(parent) {}

AppEventsState::~AppEventsState() {
  close();
}

AppEventsState::Subscription AppEventsState::listen(QString loggerName, Listener listener) {
  auto entry =
      std::make_shared<Subscription::Entry>(Subscription::Entry{std::move(loggerName), std::move(listener)});
  listeners_.push_back(entry);
  return Subscription(entry);
}

AppEventsState::Subscription AppEventsState::listen(Listener listener) {
  return listen(QString::fromUtf8(kAppEventsLogger), std::move(listener));
}

void AppEventsState::add(engine::AppEvent event) {
  if (closed_) return;
  std::erase_if(listeners_, [](const auto& entry) { return entry->cancelled; });
  if (listeners_.empty()) return;
  // Delivered in a step of its own, never inside the forwarding step; queued calls keep order.
  QMetaObject::invokeMethod(
      this,
      [receivers = listeners_, event = std::move(event)] {
        for (const auto& entry : receivers) {
          // A listener may cancel another one, or itself, while it runs.
          if (entry->cancelled) continue;
          engine::callListener(entry->loggerName, [&] { entry->listener(event); });
        }
      },
      Qt::QueuedConnection);
}

void AppEventsState::close() {
  closed_ = true;
  listeners_.clear();
}

AppEvents::AppEvents(QWidget* child, AppEventSource source, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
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
                             logging::Logger(QString::fromUtf8(kAppEventsLogger))
                                 .log(logging::log_levels::kWarning,
                                      QStringLiteral("The app-event stream failed: ") + message);
                           });
}

AppEvents::~AppEvents() {
  state_.close();
  stopForwarding_();
}

AppEventsState& AppEvents::of(const QWidget* widget) {
  return requireAncestor<AppEvents>(widget, "AppEvents").state();
}

}  // namespace glowmere
