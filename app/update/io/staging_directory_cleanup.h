#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QCoroTask>

namespace glowmere::update {

// Sealed stages that no running process holds go after this long when it is not known whether a
// pending install still needs them.
inline constexpr std::chrono::seconds kStaleStageAge = std::chrono::hours(24 * 7);

// What a sweep did: how many sealed stages it deleted, how many unsealed leftovers it removed, and
// the folders (as listed) whose deletion failed with a file-system error.
struct StagingDirectoryCleanupReport {
  int deletedCount = 0;
  int leftoversRemoved = 0;
  std::vector<QString> failedPaths;
};

// The stage folders a pending install still needs (the one its marker names), which a sweep keeps
// whoever holds them. None when that cannot be told, for instance when the marker cannot be read.
using NeededStages = std::optional<std::vector<QString>>;

// What the sweep reads the time from and deletes a stage with; tests replace them.
struct StagingDirectoryCleanupSeams {
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  std::function<QCoro::Task<void>(QString nonce, QString parent, QString stageRoot)> deleteStage;
};

// Sweeps the user's temporary folder `parent` of the work that no running process holds (see
// live_owner_lock.h): check folders, extraction folders and stages. Only folders directly in it that
// belong to the effective user are looked at; another user's are never opened, and a folder that a
// running process holds is kept whatever its age. An unsealed leftover (a check's or an extraction's
// folder, a stage without a marker) that nobody holds is removed at once. A sealed stage that nobody
// holds is deleted through the verified deletion, so only this application's own unchanged stages
// go: at once unless `neededStages` keeps it, and only once last modified more than 7 days before the
// sweep began when `neededStages` is none. Where the file system cannot lock, nobody's hold can be
// seen: unsealed leftovers then go after 24 hours and sealed stages after 7 days. Links and stages
// whose marker is not a valid one bound to its name stay, unreported; a folder whose deletion fails
// with a file-system error is reported and the sweep goes on. Listing, markers and removals are read
// and done off the calling thread, each folder locked by the sweep while it is removed. A missing
// parent gives the empty report. Fails only when the parent cannot be listed or with an error that is
// neither a format nor a file-system error.
QCoro::Task<StagingDirectoryCleanupReport> cleanupStaleVernaLiftStagingDirectories(
    QString parent, NeededStages neededStages = std::nullopt, StagingDirectoryCleanupSeams seams = {});

}  // namespace glowmere::update
