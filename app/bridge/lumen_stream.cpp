/*
 * Carries engine messages from a port to one listener, in arrival order. The port's handler calls
 * receive(), which buffers the message and calls flush(); flush() delivers until the buffer is
 * empty, the stream is paused or it has ended. listen() and resume() queue a flush on the
 * application's event loop for what is already waiting. Every ending goes through finish(), which
 * closes the port and lets go of the listener.
 */
#include "bridge/lumen_stream.h"

#include <QCoreApplication>

#include <utility>

#include "bridge/bridge_errors.h"
#include "logging/logger.h"

namespace glowmere::engine {

// What the port's handler holds: the stream weakly until it is listened to, then strongly until
// it ends, so a stream nobody holds or listens to closes its port.
struct StreamCore::Receiver {
  std::weak_ptr<StreamCore> weak;
  // While set, this closes a reference cycle (stream, receiver, stream) that keeps a listened
  // stream alive; finish() breaks it.
  std::shared_ptr<StreamCore> strong;
};

StreamCore::StreamCore(PortTable& ports) : ports_(ports) {}

StreamCore::~StreamCore() {
  if (port_) {
    ports_.close(*port_);
  }
}

std::int64_t StreamCore::port() {
  if (!port_) {
    receiver_ = std::make_shared<Receiver>();
    receiver_->weak = weak_from_this();
    // The handler captures the receiver, not the stream, as a strong capture would keep an unheard
    // stream alive for as long as its port.
    port_ = ports_.open([receiver = receiver_](PortMessage&& message) {
      std::shared_ptr<StreamCore> core = receiver->weak.lock();
      if (core) {
        core->receive(std::move(message));
      }
    });
    // Covers listen() being called before the port exists; listen() covers the opposite order.
    if (listened_ && !done_) {
      receiver_->strong = shared_from_this();
    }
  }
  return *port_;
}

void StreamCore::listen(Dispatch dispatch) {
  if (listened_) {
    throw StateError(messages::streamListenedTwice());
  }
  listened_ = true;
  dispatch_ = std::make_shared<Dispatch>(std::move(dispatch));
  if (receiver_ && !done_) {
    receiver_->strong = shared_from_this();
  }
  scheduleFlush();
}

void StreamCore::pause() {
  // Messages that arrive during a pause are still buffered, and resume() delivers them.
  paused_ = true;
}

void StreamCore::resume() {
  if (paused_) {
    paused_ = false;
    scheduleFlush();
  }
}

void StreamCore::cancel() {
  finish();
}

void StreamCore::receive(PortMessage message) {
  if (done_) {
    return;
  }
  buffer_.push_back(std::move(message));
  flush();
}

void StreamCore::scheduleFlush() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [weak = weak_from_this()] {
        if (std::shared_ptr<StreamCore> core = weak.lock()) {
          core->flush();
        }
      },
      Qt::QueuedConnection);
}

void StreamCore::flush() {
  // The listener may cancel, pause or drop the last other reference while it runs.
  std::shared_ptr<StreamCore> keepAlive = shared_from_this();
  while (dispatch_ && !paused_ && !done_ && !buffer_.empty()) {
    PortMessage message = std::move(buffer_.front());
    buffer_.pop_front();
    // finish() resets dispatch_, possibly from inside the listener; this copy keeps the running
    // function alive until it returns.
    std::shared_ptr<Dispatch> dispatch = dispatch_;
    if (!(*dispatch)(message)) {
      finish();
    }
  }
}

void StreamCore::finish() {
  if (done_) {
    return;
  }
  done_ = true;
  buffer_.clear();
  dispatch_.reset();
  if (port_) {
    ports_.close(*port_);
  }
  if (receiver_) {
    // This may drop the last lasting reference to the stream, so it comes last; flush() and
    // StreamSubscription::cancel() each hold one of their own meanwhile.
    receiver_->strong.reset();
  }
}

StreamSubscription& StreamSubscription::operator=(StreamSubscription&& other) noexcept {
  if (this != &other) {
    cancel();
    core_ = std::move(other.core_);
  }
  return *this;
}

void StreamSubscription::pause() {
  if (core_) {
    core_->pause();
  }
}

void StreamSubscription::resume() {
  if (core_) {
    core_->resume();
  }
}

void StreamSubscription::cancel() {
  if (core_) {
    // Emptying core_ first makes a second cancel, such as the destructor's, do nothing.
    std::exchange(core_, nullptr)->cancel();
  }
}

void logSkippedStreamItem(const QString& loggerName, const std::exception_ptr& failure) {
  logging::Logger(loggerName)
      .log(logging::log_levels::kWarning, messages::streamItemSkipped(), logErrorOf(failure));
}

}  // namespace glowmere::engine
