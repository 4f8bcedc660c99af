/*
 * Clears what interrupted writers left around the transaction indexes and endpoint bindings, and
 * reports it to the system log. The removal gathers places and one error in a single result, which
 * the logging variant turns into lines. Both functions are noexcept, so running out of memory is
 * caught and becomes an error code or a fixed line.
 */
#include "recovery/persistent_records/persistent_index_leftovers.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "core/helper_event.h"
#include "platform/registry_store.h"
#include "platform/system_log_note.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::recovery {

PersistentIndexLeftovers RemovePersistentIndexLeftovers(const platform::SystemRoots& roots) noexcept {
  PersistentIndexLeftovers leftovers;
  try {
    // Keeps the first nonzero error: results of 0, 13 and 2 leave 13. The steps after a failure
    // still run.
    const auto note = [&leftovers](int error) {
      if (leftovers.error == 0) {
        leftovers.error = error;
      }
    };
    for (const std::string_view keyPath : {kPersistentIndexesKeyPath, trust::kTransactionEndpointsKeyPath}) {
      // The first install creates the key and its missing parents: a kill there leaves a key under
      // construction in the hive or a key above it.
      note(platform::RemoveAbandonedRegistryKeysAbove(roots.registry, platform::RegistryView::view64, keyPath,
                                                      leftovers.removed));
      note(platform::RemoveAbandonedRegistryWrites(roots.registry, platform::RegistryView::view64, keyPath,
                                                   leftovers.removed));
    }
  } catch (const std::bad_alloc&) {
    // Replaces an earlier error, since the pass was cut short here; the places gathered so far are
    // still returned.
    leftovers.error = ENOMEM;
  }
  return leftovers;
}

void RemoveAndLogPersistentIndexLeftovers(const platform::SystemRoots& roots) noexcept {
  const PersistentIndexLeftovers leftovers = RemovePersistentIndexLeftovers(roots);
  try {
    for (const std::string& place : leftovers.removed) {
      platform::WriteSystemLogNote(core::kHelperEventSource,
                                   "removed " + place + std::string(kIndexLeftoverRemoved));
    }
    if (leftovers.error != 0) {
      platform::WriteSystemLogNote(
          core::kHelperEventSource,
          std::string("what an interrupted registry write left cannot be removed: ") +
              std::strerror(leftovers.error));
    }
  } catch (const std::bad_alloc&) {
    // A literal, so that no string has to be joined after an allocation has failed.
    platform::WriteSystemLogNote(core::kHelperEventSource, "registry leftovers removed, not logged");
  }
}

}  // namespace hoistwarden::recovery
