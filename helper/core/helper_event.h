#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_sink.h"

namespace hoistwarden::core {

// One row of the fixed event table: the event id is always 1000 plus the row index.
struct HelperEvent {
  std::uint32_t id;
  platform::EventType type;
  std::string_view text;
};

inline constexpr const char* kHelperEventSource = "VernaLift.InstallHelper.ProtocolV1";
inline constexpr std::size_t kHelperEventCount = 60;

// Every progress and failure report of the helper is one of these rows; an entry carries no
// variable detail. Rows 0-16 are the install steps, 17-46 failures on the portable (per-user) road,
// 47-59 failures on the protected (machine-wide) road.
extern const std::array<HelperEvent, kHelperEventCount> HelperEventTable;

// Reports the row at `index` to the event sink. An index above 59 reports nothing. Best effort:
// never fails and never throws, so reporting cannot change the outcome of the reporting operation.
void ReportHelperEvent(std::size_t index) noexcept;

}  // namespace hoistwarden::core
