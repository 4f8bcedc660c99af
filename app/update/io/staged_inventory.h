#pragma once

#include <QString>
#include <vector>

#include <QCoroTask>

#include "update/core/staged_update_provenance.h"

namespace glowmere::update {

// Everything below the stage root except the marker at the root, sorted by path in UTF-8 byte
// order: files with their length and SHA-256, folders, and links with their target. The walk runs
// on a worker thread, keeps its own list of folders to visit instead of recursing, and never
// follows a link: each folder is opened below its parent's descriptor, each file opened without
// following a link and without blocking and checked once more to be a regular file before it is
// hashed as a stream. A name that is not UTF-8 or not a valid relative path fails with the format
// error "Invalid inventory path: <path>"; a FIFO, socket or device with the file-system error
// "Unsupported staged filesystem entry.".
QCoro::Task<std::vector<StagedUpdateProvenanceEntry>> takeStagedInventory(QString stageRoot);

// The same walk on the calling thread, below a root already made canonical.
std::vector<StagedUpdateProvenanceEntry> inventoryCanonicalStage(const QString& canonicalRoot);

}  // namespace glowmere::update
