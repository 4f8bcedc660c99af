/*
 * Replaces a debounce delay with a callback held in a state the test owns, which can still be read
 * after the timer is destroyed.
 */
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "kit/code_editor/code_editor_debounce.h"

namespace glowmere::testing {

// A countdown the test runs out by hand; it counts its starts.
class ManualTimer final : public DebounceTimer {
 public:
  struct State {
    std::function<void()> onTimeout;
    int starts = 0;
    bool running() const { return static_cast<bool>(onTimeout); }
    // Empties the slot before the call, so the callback may start the timer again. Needs a running
    // timer.
    void fire() { std::exchange(onTimeout, nullptr)(); }
  };

  explicit ManualTimer(State& state) : state_(state) {}
  void start(std::chrono::milliseconds, std::function<void()> onTimeout) override {
    ++state_.starts;
    state_.onTimeout = std::move(onTimeout);
  }
  void stop() override { state_.onTimeout = nullptr; }

 private:
  State& state_;
};

}  // namespace glowmere::testing
