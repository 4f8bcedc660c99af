#include <cstdio>

#include "platform/descriptor_limit.h"
#include "platform/sodium_runtime.h"

int main() {
  if (!hoistwarden::platform::InitializeSodium()) {
    std::fputs("hoistwarden: the cryptography library could not be initialised\n", stderr);
    return 1;
  }
  // Large payloads stay within a bounded number of descriptors; the rest of the hard limit is headroom
  // that a low soft limit would take away for no reason. Failing to raise it is not fatal.
  if (hoistwarden::platform::RaiseDescriptorLimitToHard() != 0) {
    std::fputs("hoistwarden: the descriptor limit could not be raised\n", stderr);
  }
  return 0;
}
