#pragma once

#include <optional>

#include "kit/data/value_notifier.h"

namespace glowmere {

// The tabs of the Settings page, in the order the page shows them.
enum class SettingsTab {
  audio,
  fixtures,
  devices,
  midi,
  about,
};

// A request to show the Settings page on one tab.
struct SettingsRequest {
  SettingsTab tab;

  bool operator==(const SettingsRequest&) const = default;
};

// The pending request for the Settings page, or none. A writer sets it and then selects the
// Settings destination; the next Settings page, or the one shown, takes it and sets it back to none.
extern ValueNotifier<std::optional<SettingsRequest>> settingsRequest;

}  // namespace glowmere
