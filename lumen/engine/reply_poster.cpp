#include "engine/reply_poster.h"

#include <mutex>
#include <shared_mutex>

namespace lumen {

namespace {

struct Poster {
  std::shared_mutex mutex;
  ReplySender send;
  bool stopped = false;
};

Poster& poster() {
  static Poster instance;
  return instance;
}

}  // namespace

void setReplySender(ReplySender send) {
  Poster& state = poster();
  std::unique_lock lock(state.mutex);
  state.send = std::move(send);
}

bool postReply(std::int64_t port, const Message& message) {
  Poster& state = poster();
  std::shared_lock lock(state.mutex);
  if (state.stopped || !state.send) {
    return false;
  }
  return state.send(port, message);
}

void stopPosting() {
  Poster& state = poster();
  std::unique_lock lock(state.mutex);
  state.stopped = true;
}

}  // namespace lumen
