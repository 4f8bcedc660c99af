#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "update/client/update_client_token.h"
#include "update/core/staged_update_provenance.h"

namespace glowmere::update {

// A stage this process built and verified, kept for the hand-off.
struct RetainedVerifiedStage {
  // Resolved through links and normalised.
  QString stageRoot;
  StagedUpdateProvenanceState provenanceState;
  UpdateClientTokenPtr clientToken;
  std::int64_t checkSerial = 0;
};

// The stages verified in this process, by their resolved paths. Entries stay while the process
// runs. Used on the UI thread only, so it takes no lock.
void retainVerifiedStage(const QStringList& resolvedPaths, const RetainedVerifiedStage& stage);
std::optional<RetainedVerifiedStage> findRetainedVerifiedStage(const QString& resolvedPath);

}  // namespace glowmere::update
