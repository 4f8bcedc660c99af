/*
 * Runs a countdown that each change restarts, and reports the text as it stands when the countdown
 * ends or flush cuts it short.
 */
#include "kit/code_editor/code_editor_debounce.h"

#include <utility>

namespace glowmere {

QtDebounceTimer::QtDebounceTimer() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTimeout_) onTimeout_();
  });
}

void QtDebounceTimer::start(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
  onTimeout_ = std::move(onTimeout);
  timer_.start(delay);
}

void QtDebounceTimer::stop() {
  timer_.stop();
}

CodeEditorDebounce::CodeEditorDebounce(std::chrono::milliseconds delay, TextSource currentText,
                                       Callback onChanged, std::unique_ptr<DebounceTimer> timer)
    : delay_(delay),
      currentText_(std::move(currentText)),
      onChanged_(std::move(onChanged)),
      timer_(std::move(timer)) {}

CodeEditorDebounce::~CodeEditorDebounce() {
  timer_->stop();
}

void CodeEditorDebounce::changed() {
  // Without a callback nothing becomes pending, so expire is never reached with an empty one.
  if (!onChanged_) return;
  pending_ = true;
  timer_->start(delay_, [this] { expire(); });
}

void CodeEditorDebounce::flush() {
  if (!pending_) return;
  timer_->stop();
  expire();
}

void CodeEditorDebounce::expire() {
  // Cleared before the callback runs, so a flush from inside it does not report again and a change
  // made there stays pending.
  pending_ = false;
  onChanged_(currentText_());
}

}  // namespace glowmere
