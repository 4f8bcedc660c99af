/*
 * Turns the user of a process into SID text. Both public functions fill a credential snapshot and
 * pass it, with the error number of that read, to one shared helper, which throws for a failed
 * read and otherwise converts the uid. They differ only in how the process is reached, as the
 * current one or through a pidfd, and in the message table they hand over.
 */
#include "recovery/pipe_session/process_user_sid.h"

#include <cerrno>
#include <optional>

#include "platform/process_credentials.h"
#include "platform/sid.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"

namespace hoistwarden::recovery {
namespace {

// One message per failing step. The tables below fill the fields by position, so reordering them
// compiles but reports the wrong step.
struct UserSidMessages {
  std::string_view tokenOpenFailed;
  std::string_view tokenUserSizeFailed;
  std::string_view tokenUserFailed;
  std::string_view sidConversionFailed;
};

constexpr UserSidMessages kOwnMessages{
    core::named_pipe_message::kOwnTokenOpenFailed, core::named_pipe_message::kOwnTokenUserSizeFailed,
    core::named_pipe_message::kOwnTokenUserFailed, core::named_pipe_message::kOwnSidConversionFailed};
constexpr UserSidMessages kPeerMessages{
    core::named_pipe_message::kPeerTokenOpenFailed, core::named_pipe_message::kPeerTokenUserSizeFailed,
    core::named_pipe_message::kPeerTokenUserFailed, core::named_pipe_message::kPeerSidConversionFailed};

// The SID text of a credential read that returned `error`.
std::string UserSidOf(int error, const platform::CredentialSnapshot& credentials,
                      const UserSidMessages& messages) {
  // The snapshot is used only after 0. A number without a case of its own, ESRCH for example, is
  // reported as a failed open.
  switch (error) {
    case 0:
      break;
    case ENODATA:
      throw NamedPipeTransportError(messages.tokenUserSizeFailed);
    case EIO:
      throw NamedPipeTransportError(messages.tokenUserFailed);
    default:
      throw NamedPipeTransportError(messages.tokenOpenFailed);
  }
  const std::optional<std::string> text = platform::SidToText(platform::SidOfUser(credentials.uid));
  // No text and empty text are refused alike, so a caller never receives an empty SID.
  if (!text || text->empty()) {
    throw NamedPipeTransportError(messages.sidConversionFailed);
  }
  return *text;
}

}  // namespace

std::string GetCurrentProcessUserSid(std::string_view procRoot) {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfCurrentProcess(credentials, procRoot);
  return UserSidOf(error, credentials, kOwnMessages);
}

std::string GetProcessUserSid(int pidfd, std::string_view procRoot) {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfProcess(pidfd, credentials, procRoot);
  return UserSidOf(error, credentials, kPeerMessages);
}

}  // namespace hoistwarden::recovery
