#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "system/frame_connection.h"
#include "system/helper_pipe_server.h"
#include "system/started_process.h"
#include "update_plugin/install_mode.h"

namespace glowmere::runner {

// How long the helper has to connect: a protected helper may first wait for the user's password.
inline constexpr std::chrono::seconds kProtectedConnectTimeout{120};
// A same-user helper gives up after 90 s itself; the plugin waits a little longer to see it end.
inline constexpr std::chrono::seconds kSameUserConnectTimeout{95};

// One helper run: the pipe named after the nonce, the helper started on it and its connection.
// Each failure raises a PlatformFailure; the call is answered before `settle` may wait for the helper.
class HelperLink {
 public:
  // Creates the pipe; the helper is started by `connect`.
  HelperLink(InstallMode mode, std::string helperPath, std::string nonce, uid_t effectiveUid);

  // Starts the helper and waits for its connection. "helperUnavailable" when it cannot start,
  // "helperExited" when it ends first, "helperNotConnected" when its time is up.
  void connect();
  // "helperExited" when the helper is gone.
  void send(std::string_view payload);
  // The same, but a helper that has closed the pipe is no failure: false.
  bool trySend(std::string_view payload);
  // The next frame; "helperExited" when the helper closes the pipe or ends before it is whole.
  std::string receive();
  // The helper now works on after this process has exited: it is neither stopped nor waited for.
  void leaveRunning() noexcept { leftRunning_ = true; }
  // Unless left running: closes the pipe, stops a helper that never connected, and waits for its end.
  void settle() noexcept;

 private:
  [[noreturn]] void raiseEnded();

  InstallMode mode_;
  std::string helperPath_;
  std::string nonce_;
  uid_t effectiveUid_;
  HelperPipeServer server_;
  std::optional<StartedProcess> process_;
  std::optional<FrameConnection> connection_;
  bool leftRunning_ = false;
  bool reaped_ = false;
};

}  // namespace glowmere::runner
