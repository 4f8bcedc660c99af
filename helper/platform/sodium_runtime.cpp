/*
 * Sets up libsodium; a repeated call succeeds, since sodium_init then returns 1.
 */
#include "platform/sodium_runtime.h"

#include <sodium.h>

namespace hoistwarden::platform {

bool InitializeSodium() noexcept {
  return sodium_init() >= 0;
}

}  // namespace hoistwarden::platform
