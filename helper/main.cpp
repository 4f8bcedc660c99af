#include <cstdio>

#include "platform/sodium_runtime.h"

int main() {
  if (!hoistwarden::platform::InitializeSodium()) {
    std::fputs("hoistwarden: the cryptography library could not be initialised\n", stderr);
    return 1;
  }
  return 0;
}
