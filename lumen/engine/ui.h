#pragma once

#include "engine/settings_store.h"

namespace lumen {

// The saved window size, in logical pixels.
struct UiConfig {
  float windowWidth = 1280.0F;
  float windowHeight = 720.0F;
};

// Module ui: the window size kept in the settings; the defaults until one is written.
class UiSettings {
 public:
  explicit UiSettings(SettingsStore& store) : store_(store) {}

  UiConfig read();
  void write(const UiConfig& config);

 private:
  SettingsStore& store_;
};

}  // namespace lumen
