#include "app_releases.h"

#include "store/settings.h"
#include "store/store.h"

namespace lumen {

namespace {
constexpr const char* kAcknowledged = "releases.acknowledged";
}

bool AppReleases::isNewRelease() {
  return Store::instance().use([](Database& database) {
    const auto acknowledged = readSetting(database, kAcknowledged);
    const auto* version = acknowledged ? std::get_if<std::string>(&*acknowledged) : nullptr;
    return version == nullptr || *version != kVersion;
  });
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
  Store::instance().use([](Database& database) {
    writeSettings(database, {{kAcknowledged, std::string(kVersion)}});
  });
}

}  // namespace lumen
