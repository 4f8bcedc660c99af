#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bridge/wire_value.h"
#include "lumen_wire.h"

namespace glowmere::engine {

// One message received on a port: the copied value, or the failure of copying it.
struct PortMessage {
  WireValue value;
  std::exception_ptr failure;
};

using PortHandler = std::function<void(PortMessage&&)>;

// The receive ports of the process. The engine posts to a port number from its own threads; the
// message is copied at once and queued, and the port's handler runs later on the UI thread, one
// message per event, in posting order. Posting to a closed port returns false.
class PortTable {
 public:
  // The table the posting function serves; it lives for the whole process.
  static PortTable& instance();

  // A port that stays open until close().
  std::int64_t open(PortHandler handler);
  // A port that closes itself when its first message is delivered.
  std::int64_t openOneShot(PortHandler handler);
  void close(std::int64_t port);

  // Any thread. False when the port is not open at the time of the post.
  bool post(std::int64_t port, const lumen_cobject* message);

 private:
  struct Entry {
    std::shared_ptr<PortHandler> handler;
    bool oneShot = false;
  };

  std::int64_t add(PortHandler handler, bool oneShot);
  void deliverNext();

  std::mutex mutex_;
  std::int64_t nextPort_ = 1;
  std::unordered_map<std::int64_t, Entry> entries_;
  std::deque<std::pair<std::int64_t, PortMessage>> queue_;
};

// The posting function handed to the engine library: posts to PortTable::instance().
bool postCObject(std::int64_t port, lumen_cobject* message);

}  // namespace glowmere::engine
