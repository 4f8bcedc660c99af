/*
 * Looks up the installed injector on each call and lets whatever its checkpoint throws pass to the
 * caller.
 */
#include "recovery/portable_store/windows_portable_transaction_store_fault_injector.h"

#include "platform/test_seam.h"

namespace hoistwarden::recovery {

void RunStoreCheckpoint(std::int32_t point) {
  if (auto* injector = platform::TestSeam<WindowsPortableTransactionStoreFaultInjector>::Installed()) {
    injector->checkpoint(point);
  }
}

}  // namespace hoistwarden::recovery
