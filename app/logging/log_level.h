#pragma once

#include <string_view>

namespace glowmere::logging {

// A level of the app log. A record passes when its value is at least the root level's value.
struct LogLevel {
  std::string_view name;
  int value = 0;

  friend constexpr bool operator==(const LogLevel&, const LogLevel&) = default;
};

// The levels the application uses.
namespace log_levels {
inline constexpr LogLevel kFiner{"FINER", 400};
inline constexpr LogLevel kFine{"FINE", 500};
inline constexpr LogLevel kInfo{"INFO", 800};
inline constexpr LogLevel kWarning{"WARNING", 900};
inline constexpr LogLevel kSevere{"SEVERE", 1000};
}  // namespace log_levels

}  // namespace glowmere::logging
