#pragma once

#include <string>

#include "engine/settings_store.h"

namespace lumen {

// Module app_releases: the release the engine was built with, and whether the user has
// acknowledged its notes (kept in the settings).
class AppReleases {
 public:
  static constexpr const char* kVersion = "0.1.0";

  explicit AppReleases(SettingsStore& store) : store_(store) {}

  bool isNewRelease();
  static std::string latestReleaseVersion() { return kVersion; }
  // Markdown.
  static std::string newReleaseNotes();
  void acknowledge();

 private:
  SettingsStore& store_;
};

}  // namespace lumen
