#pragma once

#include "update/core/update_diagnostics.h"
#include "update/install/update_install_recovery_marker.h"
#include "update/install/update_recovery_store.h"
#include "update/install/verified_install_dispatch.h"

namespace glowmere::update {

// Removes the store's abandoned writes (UpdateRecoveryStore::removeAbandonedWrites); what cannot be
// removed, or a store that cannot be looked at, is recorded as a warning.
void removeAbandonedMarkerWrites(UpdateRecoveryStore& store, UpdateDiagnosticsRecorder& diagnostics);

// Writes the marker of a hand-off and reads it back, after removing the store's abandoned writes. Fails with
// "A pending install must be recovered before another install." when the store holds one for the channel
// (nothing written), with the argument errors of pendingV3 (nothing written), and with the read-back's
// failure, after taking the written marker away again while it is still this transaction's (a failure of that
// is a warning).
PersistedInstallTransaction writePendingRecoveryMarker(UpdateRecoveryStore& store,
                                                       UpdateDiagnosticsRecorder& diagnostics,
                                                       const PendingInstallFields& fields);

// Removes the stored marker when it is `marker`'s transaction. Fails with "The unclaimed recovery
// marker changed." when another marker or none is stored, and with "The unclaimed recovery marker
// could not be cleared." when one is still there afterwards.
void clearUnclaimedCandidate(UpdateRecoveryStore& store, const UpdateInstallRecoveryMarker& marker);

}  // namespace glowmere::update
