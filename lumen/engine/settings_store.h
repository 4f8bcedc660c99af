#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/database.h"

namespace lumen {

// Where the ui, onboarding and app_releases modules keep their small named values.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored value, or none when the setting was never written.
  virtual std::optional<StoreValue> read(std::string_view key) = 0;
  // Stores all values at once.
  virtual void write(const std::vector<std::pair<std::string, StoreValue>>& values) = 0;
};

}  // namespace lumen
