#include "platform/termination_request.h"

#include <signal.h>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

void DisregardSignal(int) {}

}  // namespace

int DisregardTerminationRequests() noexcept {
  struct sigaction action {};
  action.sa_handler = DisregardSignal;
  // A wait the signal interrupts goes on by itself.
  action.sa_flags = SA_RESTART;
  if (::sigemptyset(&action.sa_mask) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) {
    return LastError();
  }
  return 0;
}

}  // namespace hoistwarden::platform
