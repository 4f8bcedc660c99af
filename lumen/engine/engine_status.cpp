/*
 * Keeps one status behind a mutex and emits an event for each accepted change. The event and the
 * direct reply are both built by replyFormLocked, which takes no lock itself: set calls it while
 * already holding the non-recursive mutex, and locking again there would deadlock.
 */
#include "engine/engine_status.h"

namespace lumen {

EngineStatus::Kind EngineStatus::set(Kind kind, std::optional<Error> error) {
  std::lock_guard lock(mutex_);
  const Kind previous = kind_;
  const bool sameError =
      (!error && !error_) || (error && error_ && error->audioDeviceNotFound == error_->audioDeviceNotFound &&
                              error->unexpected == error_->unexpected);
  if (kind == kind_ && sameError) {
    return previous;
  }
  kind_ = kind;
  error_ = kind == Kind::kError ? std::move(error) : std::nullopt;
  // Announced under the lock, so the events follow the order of the changes.
  events_.emit(AppEvents::engineStatusChanged(replyFormLocked()));
  return previous;
}

EngineStatus::Kind EngineStatus::kind() {
  std::lock_guard lock(mutex_);
  return kind_;
}

Message EngineStatus::replyForm() {
  std::lock_guard lock(mutex_);
  return replyFormLocked();
}

Message EngineStatus::replyFormLocked() const {
  if (kind_ != Kind::kError) {
    return Message::list({Message::integer(kind_ == Kind::kRunning ? 1 : 0)});
  }
  // An error state stored without details takes the same form as a missing audio device, [2, [0]].
  // Only a stored error with audioDeviceNotFound false carries its text, so "x" becomes [2, [1,
  // "x"]].
  const Message error = error_ && !error_->audioDeviceNotFound
                            ? Message::list({Message::integer(1), Message::text(error_->unexpected)})
                            : Message::list({Message::integer(0)});
  return Message::list({Message::integer(2), error});
}

}  // namespace lumen
