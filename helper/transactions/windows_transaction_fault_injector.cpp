/*
 * Hands a numbered checkpoint to the installed injector, one overload for each enum, and returns
 * without effect when the seam holds none.
 */
#include "transactions/windows_transaction_fault_injector.h"

#include "platform/test_seam.h"

namespace hoistwarden::transactions {

void RunFaultCheckpoint(TransactionCheckpoint point) {
  if (auto* injector = platform::TestSeam<WindowsTransactionFaultInjector>::Installed()) {
    injector->checkpoint(point);
  }
}

void RunFaultCheckpoint(RestageCheckpoint point) {
  if (auto* injector = platform::TestSeam<WindowsTransactionFaultInjector>::Installed()) {
    injector->checkpoint(point);
  }
}

}  // namespace hoistwarden::transactions
