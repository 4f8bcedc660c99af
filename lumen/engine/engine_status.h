#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "engine/app_events.h"
#include "engine/message.h"

namespace lumen {

// Whether the engine runs. Every change is announced as an engineStatusChanged app event.
class EngineStatus {
 public:
  enum class Kind { kStopped, kRunning, kError };
  // Why the engine is in its error state.
  struct Error {
    bool audioDeviceNotFound = false;
    std::string unexpected;  // the description when it is not the missing audio device
  };

  explicit EngineStatus(AppEvents& events) : events_(events) {}

  // Moves to `kind` (with `error` for kError); announces the new status when it differs. Returns
  // the previous kind.
  Kind set(Kind kind, std::optional<Error> error = std::nullopt);
  Kind kind();

  // [0] stopped, [1] running, [2, [0]] or [2, [1, text]] error.
  Message replyForm();

 private:
  Message replyFormLocked() const;

  AppEvents& events_;
  std::mutex mutex_;
  Kind kind_ = Kind::kStopped;
  std::optional<Error> error_;
};

}  // namespace lumen
