#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace glowmere::update::testing_support {

// Sets the process's local zone for the life of the object, then restores the previous one.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) {
      previous_ = previous;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// What `read` gives with the local zone set to `zone`.
template <typename Read>
auto inTimeZone(const char* zone, const Read& read) {
  const ScopedTimeZone scoped(zone);
  return read();
}

}  // namespace glowmere::update::testing_support
