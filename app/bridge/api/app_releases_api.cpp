/*
 * Implements the release-notes operations on the engine's wire interface. Each one gives
 * callPortOnly a pointer to its wire function and a pair of decoders, the first for the result and
 * the second for the engine's error. The template argument and the first decoder have to agree:
 * bool goes with dco_decode_bool, QString with dco_decode_String.
 */
#include "bridge/api/app_releases_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<bool> LumenLibApiImpl::qxrootApiAppReleasesIsNewRelease() {
  return callPortOnly<bool>(*this, &LumenLibWire::wire__qxroot__api__app_releases__is_new_release,
                            {dco_decode_bool, decodeEngineError});
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiAppReleasesGetLatestReleaseVersion() {
  return callPortOnly<QString>(*this,
                               &LumenLibWire::wire__qxroot__api__app_releases__get_latest_release_version,
                               {dco_decode_String, decodeEngineError});
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiAppReleasesGetNewReleaseNotes() {
  return callPortOnly<QString>(*this, &LumenLibWire::wire__qxroot__api__app_releases__get_new_release_notes,
                               {dco_decode_String, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiAppReleasesAcknowledgeRelease() {
  // An operation without a result still passes a decoder for its reply, here dco_decode_unit.
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__app_releases__acknowledge_release,
                            {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
