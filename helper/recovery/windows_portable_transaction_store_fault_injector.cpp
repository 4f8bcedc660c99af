/*
 * Supplies the store's do-nothing fault injector as one shared object.
 */
#include "recovery/windows_portable_transaction_store_fault_injector.h"

namespace hoistwarden::recovery {
namespace {

class NoWindowsPortableTransactionStoreFaultInjector final
    : public WindowsPortableTransactionStoreFaultInjector {
 public:
  void checkpoint(std::int32_t) override {}
};

}  // namespace

WindowsPortableTransactionStoreFaultInjector& ProductionStoreFaultInjector() noexcept {
  // A function-local static is built once, on first use, and the returned reference stays valid
  // afterwards.
  static NoWindowsPortableTransactionStoreFaultInjector injector;
  return injector;
}

}  // namespace hoistwarden::recovery
