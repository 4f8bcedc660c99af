#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace glowmere {

// A single-shot countdown; starting it again restarts it. Tests drive their own.
class DebounceTimer {
 public:
  virtual ~DebounceTimer() = default;
  virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
  virtual void stop() = 0;
};

// The countdown on a QTimer of the current thread.
class QtDebounceTimer final : public DebounceTimer {
 public:
  QtDebounceTimer();
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override;
  void stop() override;

 private:
  QTimer timer_;
  std::function<void()> onTimeout_;
};

// The editor's change report: every change restarts the countdown, and when it runs out the
// callback receives the whole current text. `flush` delivers a pending report at once (the owner
// asks for it before it goes, so the last edit reaches it); destroying cancels a pending report.
class CodeEditorDebounce {
 public:
  using TextSource = std::function<QString()>;
  using Callback = std::function<void(const QString&)>;

  CodeEditorDebounce(std::chrono::milliseconds delay, TextSource currentText, Callback onChanged,
                     std::unique_ptr<DebounceTimer> timer);
  ~CodeEditorDebounce();
  CodeEditorDebounce(const CodeEditorDebounce&) = delete;
  CodeEditorDebounce& operator=(const CodeEditorDebounce&) = delete;

  void changed();
  void flush();
  bool pending() const { return pending_; }

 private:
  void expire();

  std::chrono::milliseconds delay_;
  TextSource currentText_;
  Callback onChanged_;
  std::unique_ptr<DebounceTimer> timer_;
  bool pending_ = false;
};

}  // namespace glowmere
