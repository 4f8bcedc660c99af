/*
 * Removes a staging folder after a chain of checks that runs from the nonce's form through the
 * paths and the name to the marker and the recorded inventory. A failed check throws before the
 * removal starts, and the removal itself runs on a worker thread.
 */
#include "update/io/owned_stage_deletion.h"

#include <QFile>
#include <QFileInfo>

#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/directory_tree_removal.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

QCoro::Task<void> deleteOwnedStagingDirectory(QString nonce, QString parent, QString stageRoot) {
  if (!isStageNonce(nonce)) {
    throw UpdateFormatError(stage_message::kCleanupNonceInvalid);
  }
  const QString canonicalParent = canonicalRealDirectory(parent, stage_message::kStagingParentLabel);
  const QString root = canonicalRealDirectory(stageRoot, stage_message::kStageRootLabel);
  const QFileInfo rootInfo(root);
  // Both paths are canonical, so plain comparison works: /tmp/a/b has the parent /tmp/a and is
  // refused for /tmp.
  if (rootInfo.path() != canonicalParent) {
    throw UpdateFormatError(stage_message::kCleanupEscapesParent);
  }
  validateOwnedStageName(root, nonce);
  const StagedUpdateProvenanceState marker = readStagedUpdateProvenance(root);
  if (marker.provenance.nonce != nonce) {
    throw UpdateFormatError(stage_message::kCleanupNonceMismatch);
  }
  co_await verifyStagedUpdateProvenance(marker.stageProvenanceSha256, root);
  // The lambda borrows locals of this coroutine, which stay alive in its frame while it is
  // suspended here.
  co_await runOnWorkerThread([&] {
    const FileDescriptor parentDirectory = openDirectoryNoFollow(canonicalParent);
    removeDirectoryTreeAt(parentDirectory.get(), QFile::encodeName(rootInfo.fileName()), root);
  });
}

}  // namespace glowmere::update
