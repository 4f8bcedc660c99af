#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include <QCoroTask>

namespace glowmere::update {

// Stages older than this are swept.
inline constexpr std::chrono::seconds kStaleStageAge = std::chrono::hours(24 * 7);

// What a sweep did: how many stages it deleted, and the stages (as listed) whose deletion failed
// with a file-system error.
struct StagingDirectoryCleanupReport {
  int deletedCount = 0;
  std::vector<QString> failedPaths;
};

// What the sweep reads the time from and deletes a stage with; tests replace them.
struct StaleStageSweepSeams {
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  std::function<QCoro::Task<void>(QString nonce, QString parent, QString stageRoot)> deleteStage;
};

// Deletes the stage folders directly in `parent` that were last modified more than 7 days before the
// sweep began, each only through the verified deletion, so only this application's own unchanged
// stages ever go. Links and anything without a valid marker bound to its name stay, unreported; a
// stage whose deletion fails with a file-system error is reported and the sweep goes on. A missing
// parent gives the empty report. Fails only when the parent cannot be listed or with an error that
// is neither a format nor a file-system error.
QCoro::Task<StagingDirectoryCleanupReport> cleanupStaleVernaLiftStagingDirectories(
    QString parent, StaleStageSweepSeams seams = {});

}  // namespace glowmere::update
