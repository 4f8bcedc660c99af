// A test program that names its own signer as the application does for a same-user install, and
// writes the outcome into the file its one argument names: the signer, or the failure's code and
// message. Exits with 0 for a signer, 1 for a failure. Tests sign a copy of it and run that.

#include <fstream>
#include <iostream>

#include "channel/platform_failure.h"
#include "executable_signer/running_executable_signer.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: running_executable_signer_probe <output file>\n";
    return 2;
  }
  std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
  try {
    output << glowmere::RunningExecutableSigner().signerIdentity();
    return 0;
  } catch (const glowmere::runner::PlatformFailure& failure) {
    output << failure.error().code << ": " << failure.error().message;
    return 1;
  }
}
