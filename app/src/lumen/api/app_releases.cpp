#include "src/lumen/api/app_releases.h"

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

QCoro::Task<bool> qxrootApiAppReleasesIsNewRelease(LumenLibApiImpl& api) {
  return callPortOnly<bool>(api, "wire__qxroot__api__app_releases__is_new_release",
                            {dco_decode_bool, decodeEngineError});
}

QCoro::Task<QString> qxrootApiAppReleasesGetLatestReleaseVersion(LumenLibApiImpl& api) {
  return callPortOnly<QString>(api, "wire__qxroot__api__app_releases__get_latest_release_version",
                               {dco_decode_String, decodeEngineError});
}

QCoro::Task<QString> qxrootApiAppReleasesGetNewReleaseNotes(LumenLibApiImpl& api) {
  return callPortOnly<QString>(api, "wire__qxroot__api__app_releases__get_new_release_notes",
                               {dco_decode_String, decodeEngineError});
}

QCoro::Task<void> qxrootApiAppReleasesAcknowledgeRelease(LumenLibApiImpl& api) {
  return callPortOnly<void>(api, "wire__qxroot__api__app_releases__acknowledge_release",
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<bool> isNewRelease() {
  return qxrootApiAppReleasesIsNewRelease(LumenLib::instance().api());
}

QCoro::Task<QString> getLatestReleaseVersion() {
  return qxrootApiAppReleasesGetLatestReleaseVersion(LumenLib::instance().api());
}

QCoro::Task<QString> getNewReleaseNotes() {
  return qxrootApiAppReleasesGetNewReleaseNotes(LumenLib::instance().api());
}

QCoro::Task<void> acknowledgeRelease() {
  return qxrootApiAppReleasesAcknowledgeRelease(LumenLib::instance().api());
}

}  // namespace glowmere::engine
