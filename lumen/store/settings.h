#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"

namespace lumen {

// The application's small settings, one named value each.

// The stored value, or none when the setting was never written.
std::optional<StoreValue> readSetting(Database& database, std::string_view key);

// Stores all values in one transaction.
void writeSettings(Database& database, const std::vector<std::pair<std::string, StoreValue>>& values);

}  // namespace lumen
