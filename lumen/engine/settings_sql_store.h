/*
 * Adapts the settings interface to the engine's database by passing each call through store_.use
 * to the shared setting functions. It holds only a reference, so the Store must outlive this
 * object.
 */
#pragma once

#include "engine/settings_store.h"
#include "store/settings.h"
#include "store/store.h"

namespace lumen {

// The settings table of the engine's database.
class SqlSettingsStore : public SettingsStore {
 public:
  explicit SqlSettingsStore(Store& store) : store_(store) {}

  std::optional<StoreValue> read(std::string_view key) override {
    return store_.use([key](Database& database) { return readSetting(database, key); });
  }
  void write(const std::vector<std::pair<std::string, StoreValue>>& values) override {
    store_.use([&values](Database& database) { writeSettings(database, values); });
  }

 private:
  Store& store_;
};

}  // namespace lumen
