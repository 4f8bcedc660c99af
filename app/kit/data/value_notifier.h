#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace glowmere {

// A value that tells its listeners when it changes. Setting a value equal to the current one
// notifies nobody. Listeners run in the order they subscribed, in the setter's own call.
template <typename T>
class ValueNotifier {
 public:
  using Listener = std::function<void(const T&)>;

  // A listener's handle, owned by whoever listens: cancelling or destroying it ends the calls at
  // once, also while a notification is under way. Movable, not copyable.
  class Subscription {
   public:
    Subscription() = default;
    ~Subscription() { cancel(); }
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
      }
      return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
      if (!entry_) return;
      entry_->cancelled = true;
      entry_.reset();
    }

   private:
    friend class ValueNotifier;
    struct Entry {
      Listener listener;
      bool cancelled = false;
    };
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
  };

  explicit ValueNotifier(T value = T{}) : value_(std::move(value)) {}
  ValueNotifier(const ValueNotifier&) = delete;
  ValueNotifier& operator=(const ValueNotifier&) = delete;

  const T& value() const { return value_; }

  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    std::erase_if(listeners_, [](const auto& entry) { return entry->cancelled; });
    // A listener may subscribe or cancel others while it runs: the ones present now are called.
    const auto receivers = listeners_;
    const T current = value_;
    for (const auto& entry : receivers) {
      if (!entry->cancelled) entry->listener(current);
    }
  }

  [[nodiscard]] Subscription listen(Listener listener) {
    auto entry = std::make_shared<typename Subscription::Entry>();
    entry->listener = std::move(listener);
    listeners_.push_back(entry);
    return Subscription(std::move(entry));
  }

 private:
  T value_;
  std::vector<std::shared_ptr<typename Subscription::Entry>> listeners_;
};

}  // namespace glowmere
