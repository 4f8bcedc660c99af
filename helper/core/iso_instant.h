#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden {

// A point in time: seconds since 1970-01-01T00:00:00Z and a fraction in microseconds (0 to 999999).
struct IsoInstant {
  std::int64_t epochSeconds = 0;
  std::int32_t microseconds = 0;

  friend bool operator==(const IsoInstant&, const IsoInstant&) = default;
};

// Reads YYYY-MM-DDTHH:MM:SS, an optional fraction (digits past the sixth are cut) and a zone of "Z"
// or "+HH:MM"/"-HH:MM". JsonError "Invalid ISO-8601 instant." or, for a field that is not all
// digits, "Invalid semantic version component.".
IsoInstant ParseIsoInstant(std::string_view text);

// The instant in UTC with three fraction digits, or six when it is not a whole millisecond, and "Z".
std::string FormatIsoInstant(const IsoInstant& instant);

}  // namespace hoistwarden
