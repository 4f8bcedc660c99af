#pragma once

#include <cstdint>

namespace hoistwarden::recovery {

// A test seam of the per-user transaction store: `checkpoint` runs with 0 when a transaction folder
// is created and with 1, 2 and 3 inside every two-slot write (next slot created, next slot written
// and flushed, next slot renamed over the primary). A test injector throws there to stop the write
// as a crash would; production installs none, so production checkpoints do nothing.
class WindowsPortableTransactionStoreFaultInjector {
 public:
  virtual ~WindowsPortableTransactionStoreFaultInjector() = default;
  virtual void checkpoint(std::int32_t point) = 0;
};

// The injector of every production path: its checkpoints do nothing.
WindowsPortableTransactionStoreFaultInjector& ProductionStoreFaultInjector() noexcept;

}  // namespace hoistwarden::recovery
