#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

namespace glowmere::engine {

// The operations of the engine module `app_releases`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class AppReleasesApi {
 public:
  virtual ~AppReleasesApi() = default;

  virtual QCoro::Task<bool> qxrootApiAppReleasesIsNewRelease() = 0;
  virtual QCoro::Task<QString> qxrootApiAppReleasesGetLatestReleaseVersion() = 0;
  virtual QCoro::Task<QString> qxrootApiAppReleasesGetNewReleaseNotes() = 0;
  virtual QCoro::Task<void> qxrootApiAppReleasesAcknowledgeRelease() = 0;
};

}  // namespace glowmere::engine
