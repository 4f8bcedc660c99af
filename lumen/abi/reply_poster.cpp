/*
 * Holds the process's one posting function behind a reader-writer lock: posts share the lock and
 * can run side by side, while setting the function or stopping takes it alone.
 */
#include "reply_poster.h"

#include <mutex>
#include <shared_mutex>

namespace lumen {

namespace {

struct Poster {
  std::shared_mutex mutex;
  lumen_post_cobject_fn post = nullptr;
  // Nothing sets this back, so setting a new function after the stop does not reopen posting.
  bool stopped = false;
};

Poster& poster() {
  static Poster instance;
  return instance;
}

}  // namespace

void setPostingFunction(lumen_post_cobject_fn post) {
  Poster& state = poster();
  std::unique_lock lock(state.mutex);
  state.post = post;
}

bool postReply(std::int64_t port, const Message& message) {
  Poster& state = poster();
  std::shared_lock lock(state.mutex);
  if (state.stopped || state.post == nullptr) {
    return false;
  }
  // The shared lock is held until the post returns, which is what makes stopPosting wait for it.
  CObjectTree tree(message);
  return state.post(port, tree.root());
}

void stopPosting() {
  Poster& state = poster();
  std::unique_lock lock(state.mutex);
  state.stopped = true;
}

}  // namespace lumen
