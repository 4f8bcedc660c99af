#pragma once

#include <QString>

#include <QCoroTask>

#include "update/core/staged_update_provenance.h"

namespace glowmere::update {

// Seals a filled stage: takes its inventory and writes the marker ".verna_lift_stage_provenance.json"
// at its root, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and flushed to disk with
// the folder that holds it. The stage root must be bound to `nonce`, the package id not blank and
// both digests 64 lower-case hexadecimal digits. A marker is never rewritten.
QCoro::Task<StagedUpdateProvenanceState> writeStagedUpdateProvenance(QString artifactSha256,
                                                                     QString descriptorSha256, QString nonce,
                                                                     QString packageId, QString stageRoot);

// Reads the marker of a stage without following a link, requires its bytes to be exactly the
// canonical text of what they say and the stage root to be bound to its nonce, and returns it with
// the SHA-256 of the bytes read.
StagedUpdateProvenanceState readStagedUpdateProvenance(const QString& stageRoot);

// The stage is still exactly what was sealed: its marker's digest is `expectedSha256` and a fresh
// inventory equals the marker's. Returns the marker's record.
QCoro::Task<StagedUpdateProvenance> verifyStagedUpdateProvenance(QString expectedSha256, QString stageRoot);

}  // namespace glowmere::update
