/*
 * Forwards the release-notes operations to the API object of the LumenLib singleton, looked up
 * anew on each call. These functions are not coroutines: each hands its caller the task it gets.
 */
#include "bridge/api/app_releases.h"

#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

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
