#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/message.h"
#include "engine/reply_poster.h"

namespace lumen {

// The open sinks of one kind of engine stream: every item goes to each of them, in the order the
// items are published; a sink whose port closed (its post fails) is dropped.
class StreamSinks {
 public:
  explicit StreamSinks(ReplyPoster& poster) : poster_(poster) {}

  void attach(std::int64_t port);
  // Posts the item as a success reply to every sink.
  void publish(const Message& item);

 private:
  ReplyPoster& poster_;
  std::mutex mutex_;
  std::vector<std::int64_t> ports_;
};

}  // namespace lumen
