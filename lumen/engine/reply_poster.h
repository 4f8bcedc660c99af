#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>

#include "engine/message.h"

namespace lumen {

// How an engine module adds an operation on this side: its export in lumen/abi/ takes the reply
// port and the wire arguments (taking ownership of them), converts them, and dispatches the work
// onto its module's queue; the behaviour lives in the module's class in lumen/engine/. The work
// answers with post(port, successReply(...)) or errorReply/panicReply; a stream keeps posting
// items to its sink's port until post returns false, then stops. A synchronous export returns
// newSyncReply(...) instead.
//
// Replies leave the engine only through here, from any thread. A false result means the port is
// closed (or no sender is set, or the engine was shut down): that producer stops.
class ReplyPoster {
 public:
  // What hands a reply to the application: the library sets it once it has the posting function.
  using Sender = std::function<bool(std::int64_t port, const Message& message)>;

  void setSender(Sender send);
  bool post(std::int64_t port, const Message& message);
  // Called by the shutdown callback: waits for posts in flight, and refuses every later one.
  void stop();

 private:
  std::shared_mutex mutex_;
  Sender send_;
  bool stopped_ = false;
};

}  // namespace lumen
