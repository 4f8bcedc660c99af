/*
 * Maps resolved paths to verified stages for the whole process; a stage is stored under each path
 * given, so any of them finds it.
 */
#include "update/client/verified_stage_registry.h"

#include <QHash>

namespace glowmere::update {

namespace {

QHash<QString, RetainedVerifiedStage>& verifiedStages() {
  static QHash<QString, RetainedVerifiedStage> stages;
  return stages;
}

}  // namespace

void retainVerifiedStage(const QStringList& resolvedPaths, const RetainedVerifiedStage& stage) {
  for (const QString& path : resolvedPaths) {
    // A path retained again gets the newer stage in place of the earlier one.
    verifiedStages().insert(path, stage);
  }
}

std::optional<RetainedVerifiedStage> findRetainedVerifiedStage(const QString& resolvedPath) {
  const auto found = verifiedStages().constFind(resolvedPath);
  if (found == verifiedStages().constEnd()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace glowmere::update
