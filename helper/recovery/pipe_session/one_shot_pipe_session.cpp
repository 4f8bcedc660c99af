/*
 * Runs one session on the caller's pipe: it checks the arguments, connects, identifies the process
 * at the other end, checks its user and only then hands the pipe to the runner. Both entry points
 * share this path; the mode they pass selects the user rule and some of the error texts. Running
 * out of connection time is a return value, while the other failures are exceptions, so callers
 * must handle both.
 */
#include "recovery/pipe_session/one_shot_pipe_session.h"

#include <string>

#include "platform/access_check.h"
#include "platform/owned_handle.h"
#include "platform/process_credentials.h"
#include "platform/socket_peer.h"
#include "recovery/pipe_session/caller_pipe.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"
#include "recovery/pipe_session/process_user_sid.h"

namespace hoistwarden::recovery {
namespace {

enum class PipeSessionMode : std::uint8_t { protectedMode, portableMode };

// Whether the pipe server `serverProcess` may be served in `mode`.
bool ServerAccepted(PipeSessionMode mode, int serverProcess) {
  if (mode == PipeSessionMode::protectedMode) {
    // An empty text means that the user could not be read; any user that can be read will do.
    return !GetProcessUserSid(serverProcess).empty();
  }
  // A helper started set-user-id acts for its real user too; only one user may stand on both ends.
  const bool oneUser = platform::CurrentRealUid() == platform::CurrentCredentials().uid;
  // A helper with real user 1000 and effective user 0 is refused here before the server's user is
  // read.
  return oneUser && GetProcessUserSid(serverProcess) == GetCurrentProcessUserSid();
}

int RunPipeSession(PipeSessionMode mode, std::string_view pipeArgument, std::string_view nonce,
                   std::chrono::milliseconds timeout, const CallerPipeRunner& runner,
                   const platform::Clock& clock) {
  const bool portable = mode == PipeSessionMode::portableMode;
  if (!runner) {
    throw NamedPipeTransportError(portable ? core::named_pipe_message::kPortableRunnerRequired
                                           : core::named_pipe_message::kProtectedRunnerRequired);
  }
  // Compared before connecting, so a wrong argument never reaches a socket; deriving the name also
  // refuses a malformed nonce.
  if (pipeArgument != DerivePipeNameFromNonce(nonce)) {
    throw NamedPipeTransportError(core::named_pipe_message::kLocatorNotNonceDerived);
  }
  const platform::OwnedHandle pipe = ConnectCallerPipe(pipeArgument, timeout, clock);
  if (!pipe.valid()) {
    return kPipeNotConnected;
  }
  platform::SocketPeerCredentials server;
  // The kernel reports process id 0 for a peer it cannot name in this pid namespace, so a
  // successful read is not enough.
  if (platform::ReadSocketPeerCredentials(pipe.get(), server) != 0 || server.processId <= 0) {
    throw NamedPipeTransportError(core::named_pipe_message::kServerPidUnavailable);
  }
  platform::OwnedHandle serverProcess;
  const bool opened = platform::OpenSocketPeerProcess(pipe.get(), server, serverProcess) == 0;
  // The user is read through the same pidfd that the runner receives, so the check and the later
  // work concern one process even if its id is reused.
  if (!opened || !ServerAccepted(mode, serverProcess.get())) {
    throw NamedPipeTransportError(portable ? core::named_pipe_message::kPortableCallerValidationFailed
                                           : core::named_pipe_message::kCallerValidationFailed);
  }
  runner(pipe.get(), server.processId, serverProcess.get());
  return kPipeSessionCompleted;
}

}  // namespace

int RunProtectedPipeSession(std::string_view pipeArgument, std::string_view nonce,
                            std::chrono::milliseconds timeout, const CallerPipeRunner& runner,
                            const platform::Clock& clock) {
  return RunPipeSession(PipeSessionMode::protectedMode, pipeArgument, nonce, timeout, runner, clock);
}

int RunPortablePipeSession(std::string_view pipeArgument, std::string_view nonce,
                           std::chrono::milliseconds timeout, const CallerPipeRunner& runner,
                           const platform::Clock& clock) {
  return RunPipeSession(PipeSessionMode::portableMode, pipeArgument, nonce, timeout, runner, clock);
}

}  // namespace hoistwarden::recovery
