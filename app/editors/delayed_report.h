#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "widgets/code_editor/code_editor_debounce.h"

// A report made a while after the last change: every schedule restarts the countdown, and when it
// runs out the callback receives the value current at that moment. Destroying it cancels a pending
// report and calls nobody back.
namespace glowmere {

template <typename T>
class DelayedReport {
 public:
  using Source = std::function<T()>;
  using Callback = std::function<void(const T&)>;

  DelayedReport(std::chrono::milliseconds delay, Source current, Callback report,
                std::unique_ptr<DebounceTimer> timer = std::make_unique<QtDebounceTimer>())
      : delay_(delay), current_(std::move(current)), report_(std::move(report)), timer_(std::move(timer)) {}
  ~DelayedReport() { timer_->stop(); }
  DelayedReport(const DelayedReport&) = delete;
  DelayedReport& operator=(const DelayedReport&) = delete;

  void schedule() {
    pending_ = true;
    timer_->start(delay_, [this] { flush(); });
  }
  // Delivers a pending report at once.
  void flush() {
    if (!pending_) return;
    timer_->stop();
    pending_ = false;
    report_(current_());
  }
  void cancel() {
    timer_->stop();
    pending_ = false;
  }
  bool pending() const { return pending_; }

 private:
  std::chrono::milliseconds delay_;
  Source current_;
  Callback report_;
  std::unique_ptr<DebounceTimer> timer_;
  bool pending_ = false;
};

}  // namespace glowmere
