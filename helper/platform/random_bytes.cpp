/*
 * Draws random bytes through libsodium, checking its initialisation on each call because
 * randombytes_buf reports no failure itself.
 */
#include "platform/random_bytes.h"

#include <sodium.h>

#include "platform/sodium_runtime.h"

namespace hoistwarden::platform {

bool FillRandomBytes(std::span<std::uint8_t> out) noexcept {
  if (!InitializeSodium()) {
    return false;
  }
  randombytes_buf(out.data(), out.size());
  return true;
}

}  // namespace hoistwarden::platform
