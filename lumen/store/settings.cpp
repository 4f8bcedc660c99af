/*
 * Reads and upserts rows of the settings table, which the first schema step in Database creates.
 */
#include "settings.h"

namespace lumen {

std::optional<StoreValue> readSetting(Database& database, std::string_view key) {
  Statement query(database, "SELECT value FROM settings WHERE key = ?1");
  query.bind(1, std::string(key));
  // A stored NULL still yields a row, so it returns as std::monostate, while nullopt means that
  // there is no row.
  if (!query.step()) {
    return std::nullopt;
  }
  return query.column(0);
}

void writeSettings(Database& database, const std::vector<std::pair<std::string, StoreValue>>& values) {
  database.write([&] {
    for (const auto& [key, value] : values) {
      Statement upsert(database,
                       "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
      upsert.bind(1, key);
      upsert.bind(2, value);
      upsert.step();
    }
  });
}

}  // namespace lumen
