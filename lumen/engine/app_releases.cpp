/*
 * Decides whether the release notes are new by comparing the acknowledged version in the settings
 * with kVersion.
 */
#include "engine/app_releases.h"

namespace lumen {

namespace {
constexpr const char* kAcknowledged = "releases.acknowledged";
}

bool AppReleases::isNewRelease() {
  const auto acknowledged = store_.read(kAcknowledged);
  // A missing entry or one that is not text leaves this null, which counts as new; so does any
  // different version, even a later one.
  const auto* version = acknowledged ? std::get_if<std::string>(&*acknowledged) : nullptr;
  return version == nullptr || *version != kVersion;
}

std::string AppReleases::newReleaseNotes() {
  return std::string("## Glowmere ") + kVersion +
         "\n\n"
         "- Design light shows from effects, effect mixes and colour schemes.\n"
         "- Play scenes live, from the Scenes page or from a MIDI controller.\n"
         "\n"
         "This engine is a stand-in: it drives no real lights.\n";
}

void AppReleases::acknowledge() {
  store_.write({{kAcknowledged, std::string(kVersion)}});
}

}  // namespace lumen
