#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace glowmere::update {

// Lets the UI thread stop the extractions running on worker threads and wait until each has ended
// and removed what it made, so that nothing is abandoned when the application quits.
class ExtractionStop {
 public:
  // One extraction while it runs: registered before it checks for a stop, so a stop requested at any
  // moment either is seen by it or waits for it.
  class Running {
   public:
    explicit Running(ExtractionStop* stop);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    ExtractionStop* stop_;
  };

  // Asks every running and later extraction to stop and waits until the running ones have ended.
  void requestAndWait();
  bool requested() const { return requested_.load(); }
  // Raises the state error "The update was cancelled." once a stop was requested.
  void throwIfRequested() const;

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  int running_ = 0;
};

}  // namespace glowmere::update
