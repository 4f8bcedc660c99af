#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "editors/pending_reports.h"
#include "kit/code_editor/code_editor_debounce.h"

// A report made a while after the last change: every schedule restarts the countdown, and when it
// runs out the callback receives the value current at that moment. While it waits it registers with
// the PendingReports holder nearest above its widget, if any. Destroying it cancels a pending
// report and calls nobody back.
namespace glowmere {

template <typename T>
class DelayedReport final : public PendingReport {
 public:
  using Source = std::function<T()>;
  using Callback = std::function<void(const T&)>;

  // `widget` is where the holder is looked for; none: no holder.
  DelayedReport(const QWidget* widget, std::chrono::milliseconds delay, Source current, Callback report,
                std::unique_ptr<DebounceTimer> timer = std::make_unique<QtDebounceTimer>())
      : widget_(widget),
        delay_(delay),
        current_(std::move(current)),
        report_(std::move(report)),
        timer_(std::move(timer)) {}
  ~DelayedReport() override { cancel(); }
  DelayedReport(const DelayedReport&) = delete;
  DelayedReport& operator=(const DelayedReport&) = delete;

  void schedule() {
    pending_ = true;
    timer_->start(delay_, [this] { flush(); });
    if (!holder_ && widget_) {
      holder_ = PendingReports::nearest(widget_);
      if (holder_) holder_->add(this);
    }
  }
  // Delivers a pending report at once.
  void flush() override {
    if (!pending_) return;
    stop();
    report_(current_());
  }
  void cancel() override {
    if (pending_) stop();
  }
  bool pending() const { return pending_; }

 private:
  void stop() {
    timer_->stop();
    pending_ = false;
    if (holder_) std::exchange(holder_, nullptr)->remove(this);
  }

  const QWidget* widget_;
  std::chrono::milliseconds delay_;
  Source current_;
  Callback report_;
  std::unique_ptr<DebounceTimer> timer_;
  bool pending_ = false;
  QPointer<PendingReports> holder_;
};

}  // namespace glowmere
