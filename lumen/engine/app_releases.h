#pragma once

#include <string>

namespace lumen {

// Module app_releases: the release the engine was built with, and whether the user has
// acknowledged its notes (kept in the settings).
class AppReleases {
 public:
  static constexpr const char* kVersion = "0.1.0";

  static bool isNewRelease();
  static std::string latestReleaseVersion() { return kVersion; }
  // Markdown.
  static std::string newReleaseNotes();
  static void acknowledge();
};

}  // namespace lumen
