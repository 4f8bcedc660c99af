#pragma once

#include <cstdint>

namespace hoistwarden::recovery {

// A test seam of the per-user transaction store: `checkpoint` runs with 0 when a transaction folder
// is created and with 1, 2 and 3 inside every two-slot write (next slot created, next slot written
// and flushed, next slot renamed over the primary). A test injector throws there to stop the write
// as a crash would. A test installs it as TestSeam<WindowsPortableTransactionStoreFaultInjector>;
// production installs none, so production checkpoints do nothing.
class WindowsPortableTransactionStoreFaultInjector {
 public:
  virtual ~WindowsPortableTransactionStoreFaultInjector() = default;
  virtual void checkpoint(std::int32_t point) = 0;
};

// Runs the installed injector's checkpoint `point`, if an injector is installed.
void RunStoreCheckpoint(std::int32_t point);

}  // namespace hoistwarden::recovery
