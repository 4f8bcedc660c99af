#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include <QCoroTask>

namespace glowmere::update {

// Stages older than this are swept.
inline constexpr std::chrono::seconds kStaleStageAge = std::chrono::hours(24 * 7);

// What a sweep did: how many sealed stages it deleted, how many unsealed leftovers it removed, and
// the folders (as listed) whose deletion failed with a file-system error.
struct StagingDirectoryCleanupReport {
  int deletedCount = 0;
  int leftoversRemoved = 0;
  std::vector<QString> failedPaths;
};

// What the sweep reads the time from and deletes a stage with; tests replace them.
struct StaleStageSweepSeams {
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  std::function<QCoro::Task<void>(QString nonce, QString parent, QString stageRoot)> deleteStage;
};

// Sweeps the user's temporary folder `parent`. Only folders directly in it that belong to the
// effective user are looked at; another user's are never opened. Sealed stages last modified more
// than 7 days before the sweep began are deleted only through the verified deletion, so only this
// application's own unchanged stages go; unsealed leftovers (check folders, extraction folders,
// stages without a marker) older than 24 hours are removed. Links and stages whose marker is not a
// valid one bound to its name stay, unreported; a folder whose deletion fails with a file-system
// error is reported and the sweep goes on. Listing, markers and removals are read and done off the
// calling thread. A missing parent gives the empty report. Fails only when the parent cannot be listed
// or with an error that is neither a format nor a file-system error.
QCoro::Task<StagingDirectoryCleanupReport> cleanupStaleVernaLiftStagingDirectories(
    QString parent, StaleStageSweepSeams seams = {});

}  // namespace glowmere::update
