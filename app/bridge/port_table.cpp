#include "bridge/port_table.h"

#include <QCoreApplication>

#include "bridge/message_object_reader.h"

namespace glowmere::engine {

PortTable& PortTable::instance() {
  // Never destroyed: engine threads may still post while the process exits.
  static auto* table = new PortTable;
  return *table;
}

std::int64_t PortTable::open(PortHandler handler) {
  return add(std::move(handler), false);
}

std::int64_t PortTable::openOneShot(PortHandler handler) {
  return add(std::move(handler), true);
}

std::int64_t PortTable::add(PortHandler handler, bool oneShot) {
  std::lock_guard lock(mutex_);
  const std::int64_t port = nextPort_++;
  entries_.emplace(port, Entry{std::make_shared<PortHandler>(std::move(handler)), oneShot});
  return port;
}

void PortTable::close(std::int64_t port) {
  std::lock_guard lock(mutex_);
  entries_.erase(port);
}

bool PortTable::post(std::int64_t port, const lumen_cobject* message) {
  {
    std::lock_guard lock(mutex_);
    if (!entries_.contains(port)) {
      return false;
    }
  }
  // Copied outside the lock: the engine keeps its message object, and the UI thread is not held
  // up by a large copy. A port closed meanwhile drops the message at delivery.
  PortMessage copy;
  try {
    copy.value = readMessageObject(message);
  } catch (...) {
    copy.failure = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(port, std::move(copy));
  }
  if (QCoreApplication* application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application, [this] { deliverNext(); }, Qt::QueuedConnection);
  }
  return true;
}

void PortTable::deliverNext() {
  std::shared_ptr<PortHandler> handler;
  PortMessage message;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      return;
    }
    auto [port, front] = std::move(queue_.front());
    queue_.pop_front();
    auto entry = entries_.find(port);
    if (entry == entries_.end()) {
      return;
    }
    handler = entry->second.handler;
    if (entry->second.oneShot) {
      entries_.erase(entry);
    }
    message = std::move(front);
  }
  (*handler)(std::move(message));
}

bool postCObject(std::int64_t port, lumen_cobject* message) {
  return PortTable::instance().post(port, message);
}

}  // namespace glowmere::engine
