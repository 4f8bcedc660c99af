/*
 * Forwards each free function to the matching member of the api held by LumenLib::instance() and
 * returns that member's task as it is, so awaiting and handling failures are left to the caller.
 */
#include "src/lumen/api/app_releases.h"

#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

QCoro::Task<bool> isNewRelease() {
  return LumenLib::instance().api().qxrootApiAppReleasesIsNewRelease();
}

QCoro::Task<QString> getLatestReleaseVersion() {
  return LumenLib::instance().api().qxrootApiAppReleasesGetLatestReleaseVersion();
}

QCoro::Task<QString> getNewReleaseNotes() {
  return LumenLib::instance().api().qxrootApiAppReleasesGetNewReleaseNotes();
}

QCoro::Task<void> acknowledgeRelease() {
  return LumenLib::instance().api().qxrootApiAppReleasesAcknowledgeRelease();
}

}  // namespace glowmere::engine
