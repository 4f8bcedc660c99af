/*
 * Puts one install's recovery marker into the store and confirms it by reading it back. A stored
 * marker for the channel stops the install first, then leftovers of earlier writes are removed,
 * then the new marker is written and compared. When writing or comparing fails, the marker is
 * taken back only while the store still holds this transaction, and the caller gets the first
 * failure.
 */
#include "update/install/pending_recovery_marker.h"

#include <exception>
#include <vector>

#include "update/core/update_error.h"

namespace glowmere::update {

void removeAbandonedMarkerWrites(UpdateRecoveryStore& store, UpdateDiagnosticsRecorder& diagnostics) {
  std::vector<QString> kept;
  try {
    kept = store.removeAbandonedWrites();
  } catch (const UpdateError&) {
    diagnostics.record(UpdateDiagnosticLevel::kWarning,
                       QStringLiteral("Abandoned recovery marker writes could not be removed."),
                       UpdateDiagnosticStage::kCleanup, std::current_exception());
  }
  // Still empty when the removal threw, so that case gives the one warning above and the caller
  // goes on.
  for (const QString& path : kept) {
    diagnostics.record(UpdateDiagnosticLevel::kWarning,
                       QStringLiteral("Abandoned recovery marker write could not be removed: ") + path,
                       UpdateDiagnosticStage::kCleanup);
  }
}

PersistedInstallTransaction writePendingRecoveryMarker(UpdateRecoveryStore& store,
                                                       UpdateDiagnosticsRecorder& diagnostics,
                                                       const PendingInstallFields& fields) {
  if (store.readPendingInstall(fields.channel)) {
    throw UpdateStateError(QStringLiteral("A pending install must be recovered before another install."));
  }
  removeAbandonedMarkerWrites(store, diagnostics);
  // Built outside the try block: an argument error leaves before the write, with nothing to take
  // back.
  const UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::pendingV3(fields);
  try {
    store.writePendingInstall(marker);
    return persistedInstallTransactionFromExactReadback(store.readPendingInstall(marker.channel), marker);
  } catch (...) {
    // Held here because inside the inner handler the current exception is the cleanup's.
    const std::exception_ptr failure = std::current_exception();
    try {
      clearUnclaimedCandidate(store, marker);
    } catch (...) {
      diagnostics.record(UpdateDiagnosticLevel::kWarning,
                         QStringLiteral("Unclaimed recovery marker cleanup failed."),
                         UpdateDiagnosticStage::kInstall, std::current_exception());
    }
    diagnostics.record(UpdateDiagnosticLevel::kError,
                       QStringLiteral("Recovery marker write/readback failed."),
                       UpdateDiagnosticStage::kInstall, failure);
    // The inner handler has ended by now, so this rethrows the write or read-back failure.
    throw;
  }
}

void clearUnclaimedCandidate(UpdateRecoveryStore& store, const UpdateInstallRecoveryMarker& marker) {
  // Looked up again right before the removal, because clearPendingInstall takes no transaction id
  // and cannot tell whose marker it deletes.
  const std::optional<UpdateInstallRecoveryMarker> stored = store.readPendingInstall(marker.channel);
  if (!stored || stored->transactionId != marker.transactionId) {
    throw UpdateStateError(QStringLiteral("The unclaimed recovery marker changed."));
  }
  store.clearPendingInstall();
  if (store.readPendingInstall(marker.channel)) {
    throw UpdateStateError(QStringLiteral("The unclaimed recovery marker could not be cleared."));
  }
}

}  // namespace glowmere::update
