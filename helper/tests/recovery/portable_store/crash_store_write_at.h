#pragma once

#include <cstdint>
#include <stdexcept>

#include "recovery/portable_store/windows_portable_transaction_store_fault_injector.h"

namespace hoistwarden::testing {

// Stops a write of the per-user store at one of its checkpoints by throwing "crash" there, as a crash
// at that point would stop it.
struct CrashStoreWriteAt final : recovery::WindowsPortableTransactionStoreFaultInjector {
  explicit CrashStoreWriteAt(std::int32_t point) : point(point) {}
  void checkpoint(std::int32_t reached) override {
    if (reached == point) {
      throw std::runtime_error("crash");
    }
  }
  std::int32_t point;
};

}  // namespace hoistwarden::testing
