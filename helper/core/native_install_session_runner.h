#pragma once

#include <string_view>

#include "core/native_install_session.h"
#include "core/native_install_session_interfaces.h"

namespace hoistwarden::core {

// Drives one session through one conversation over a channel: Ready out, one command in, then either
// the same Ready again, the caller's exit and the install, or the recovery result of a cancellation.
class NativeInstallSessionRunner {
 public:
  NativeInstallSessionRunner(NativeInstallSession& session,
                             NativeInstallCallerExitMonitorFactoryV1& monitorFactory)
      : session_(session), monitorFactory_(monitorFactory) {}

  // Throws the first error of the conversation. A failure after the reservation first rolls the
  // transaction back by the phase reached (reserved or commit-accepted; nothing once committing).
  // A roll back that finds the session already out of that phase (cancelled, failed) is skipped, and a
  // refused roll back is dropped: the first error is always the one that leaves.
  void run(NativeInstallWireChannelV1& channel, std::string_view requestText);

 private:
  NativeInstallSession& session_;
  NativeInstallCallerExitMonitorFactoryV1& monitorFactory_;
};

}  // namespace hoistwarden::core
