#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Module app_releases: whether the notes of a newly installed release are still to be shown.
// Every operation fails with the engine's EngineException.
namespace glowmere::engine {

// True while the running release's notes have not been acknowledged.
QCoro::Task<bool> isNewRelease();
QCoro::Task<QString> getLatestReleaseVersion();
// Markdown text.
QCoro::Task<QString> getNewReleaseNotes();
// Afterwards isNewRelease answers false until another release is installed.
QCoro::Task<void> acknowledgeRelease();

}  // namespace glowmere::engine
