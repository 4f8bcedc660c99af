/*
 * Answers who a process runs as and refuses identities that a per-user recovery must not have.
 * Credentials come from the platform as an error number plus a snapshot, which UserSidOf turns
 * into a SID or an exception. The same strict SID parsing then serves both the text comparison and
 * the endpoint code. Nothing is cached, so each query asks the platform again. The two text
 * conversions at the end share one check and change no bytes.
 */
#include "recovery/portable_endpoint/portable_process_identity.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/text_validators.h"
#include "platform/access_check.h"
#include "platform/process_credentials.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"

namespace hoistwarden::recovery {
namespace {

// The largest signed 32-bit value, 2147483647, counted in bytes and itself still accepted.
constexpr std::size_t kLongestIdentityText = std::numeric_limits<std::int32_t>::max();

// The snapshot is read only when the error is 0. The throwing helper must not return, since
// otherwise the ENODATA and EIO cases would run on into the default message and the function would
// end without a value.
platform::Sid UserSidOf(int error, const platform::CredentialSnapshot& credentials) {
  switch (error) {
    case 0:
      return platform::SidOfUser(credentials.uid);
    case ENODATA:
    case EIO:
      ThrowPortableRecoveryHostError(portable_host_message::kUserSidUnavailable);
    default:
      ThrowPortableRecoveryHostError(portable_host_message::kTokenUnavailable);
  }
}

// The caller supplies the message, so one test can report two different failures. The result is an
// own copy and does not depend on the lifetime of the view.
std::string CheckedText(std::string_view text, std::string_view invalid) {
  if (text.empty() || text.size() > kLongestIdentityText || !core::IsStrictUtf8(text)) {
    ThrowPortableRecoveryHostError(invalid);
  }
  return std::string(text);
}

}  // namespace

PortableProcessIdentity QueryCurrentProcessIdentity() {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfCurrentProcess(credentials);
  PortableProcessIdentity identity;
  identity.userSid = UserSidOf(error, credentials);
  std::optional<std::string> text = platform::SidToText(identity.userSid);
  if (!text) {
    ThrowPortableRecoveryHostError(portable_host_message::kSidConversionFailed);
  }
  identity.userSidText = std::move(*text);
  // LocalSystem is decided from the SID and elevation is asked of the process, so the two flags
  // are independent and callers have to test both.
  identity.localSystem = IsLocalSystemSid(identity.userSid);
  identity.elevated = platform::IsProcessElevated();
  return identity;
}

// The descriptor is only borrowed and stays open. A negative value is refused before it reaches
// the platform call.
platform::Sid QueryProcessUserSid(int pidfd) {
  if (pidfd < 0) {
    ThrowPortableRecoveryHostError(portable_host_message::kTokenUnavailable);
  }
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfProcess(pidfd, credentials);
  platform::Sid sid = UserSidOf(error, credentials);
  if (!platform::IsValidSid(sid)) {
    ThrowPortableRecoveryHostError(portable_host_message::kUserSidInvalid);
  }
  return sid;
}

bool IsLocalSystemSid(const platform::Sid& sid) noexcept {
  return sid == platform::LocalSystemSid();
}

platform::Sid SidFromStringChecked(std::string_view text) {
  // Empty text skips the parser and ends in the same refusal as text that does not parse or gives
  // an invalid SID.
  std::optional<platform::Sid> sid = text.empty() ? std::nullopt : platform::SidFromText(text);
  if (!sid || !platform::IsValidSid(*sid)) {
    ThrowPortableRecoveryHostError(portable_host_message::kSidInvalid);
  }
  return std::move(*sid);
}

// Malformed text is reported as an invalid SID before the users are compared. Testing only the
// second SID for LocalSystem is enough, because the first must equal it.
void RequireExactNonElevatedUser(std::string_view sidTextA, std::string_view sidTextB, bool elevated,
                                 bool localSystem) {
  const platform::Sid first = SidFromStringChecked(sidTextA);
  const platform::Sid second = SidFromStringChecked(sidTextB);
  if (elevated || localSystem || IsLocalSystemSid(second) || first != second) {
    ThrowPortableRecoveryHostError(portable_host_message::kNotExactNonElevatedUser);
  }
}

std::string PortableRecoveryUtf8ToWide(std::string_view text) {
  return CheckedText(text, portable_host_message::kUtf8Invalid);
}

std::string PortableRecoveryWideToUtf8(std::string_view text) {
  return CheckedText(text, portable_host_message::kWideInvalid);
}

}  // namespace hoistwarden::recovery
