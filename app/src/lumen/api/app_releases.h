#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "src/lumen/lumen_lib_api_impl.h"

// Module app_releases: whether the notes of a newly installed release are still to be shown.
// Every operation fails with the engine's EngineException.
namespace glowmere::engine {

QCoro::Task<bool> qxrootApiAppReleasesIsNewRelease(LumenLibApiImpl& api);
QCoro::Task<QString> qxrootApiAppReleasesGetLatestReleaseVersion(LumenLibApiImpl& api);
QCoro::Task<QString> qxrootApiAppReleasesGetNewReleaseNotes(LumenLibApiImpl& api);
QCoro::Task<void> qxrootApiAppReleasesAcknowledgeRelease(LumenLibApiImpl& api);

// True while the running release's notes have not been acknowledged.
QCoro::Task<bool> isNewRelease();
QCoro::Task<QString> getLatestReleaseVersion();
// Markdown text.
QCoro::Task<QString> getNewReleaseNotes();
// Afterwards isNewRelease answers false until another release is installed.
QCoro::Task<void> acknowledgeRelease();

}  // namespace glowmere::engine
