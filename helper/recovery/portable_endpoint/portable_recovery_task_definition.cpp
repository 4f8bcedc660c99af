/*
 * Derives the values that describe one per-user recovery task from an endpoint, a transaction id
 * and a nonce, and checks such a set of values. The builder passes its own result through the
 * validator, which can equally be applied to a definition obtained elsewhere. The same argument
 * and descriptor helpers serve both sides, so the two cannot drift apart. The account lookup at
 * the end supports matching a task's user id with a SID. No state is kept between calls.
 */
#include "recovery/portable_endpoint/portable_recovery_task_definition.h"

#include <filesystem>
#include <optional>

#include "core/text_validators.h"
#include "platform/detached_program_start.h"
#include "platform/sid.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kEndpointPrefixDigits = 16;

// One space and no quoting: a UUID contains no spaces, so the id stays a single argument.
std::string ArgumentsFor(std::string_view transactionId) {
  return std::string(kPortableRecoverCurrentSwitch) + " " + std::string(transactionId);
}

}  // namespace

PortableRecoveryTaskDefinition BuildPortableRecoveryTaskDefinition(const PortableRecoveryEndpoint& endpoint,
                                                                   std::string_view transactionId,
                                                                   std::string_view readinessNonce) {
  endpoint.validate();
  if (!core::IsLowercaseUuid4(transactionId) || !core::IsBase64UrlNonce(readinessNonce)) {
    ThrowPortableRecoveryHostError(portable_run_message::kTaskAuthorityInvalid);
  }
  // A digest starting "0123456789abcdef" gives a task path ending "-0123456789abcdef-<txid>". The
  // nonce goes only into the event name, so a new nonce changes the event but leaves the task path
  // as it was.
  const std::string s = endpoint.endpointSha256.substr(0, kEndpointPrefixDigits);
  const std::string id(transactionId);
  const std::string nonce(readinessNonce);
  PortableRecoveryTaskDefinition definition{
      .transactionId = id,
      .readinessNonce = nonce,
      .taskPath = std::string(kPortableTaskPathPrefix) + s + "-" + id,
      .readinessEventName = std::string(kPortableEventPrefix) + s + "-" + id + "-" + nonce,
      .helperPath = endpoint.helperPath,
      .arguments = ArgumentsFor(id),
      .securityDescriptor = BuildPortableRecoveryTaskSddl(endpoint.userSid),
      .userSid = endpoint.userSid,
      .logonType = kPortableTaskLogonType,
      .runLevel = kPortableTaskRunLevel,
      .triggerType = kPortableTaskTriggerType,
      .logonDelay = std::string(kPortableTaskLogonDelay),
      .reservedFirst = {},
      .reservedSecond = {},
      .registrationFlags = kPortableTaskRegistrationFlags,
      .runFlags = kPortableTaskRunFlags,
  };
  // The helper path is copied from the endpoint, so this also holds it to the validator's rule of
  // an absolute path with the fixed file name.
  ValidatePortableRecoveryTaskDefinition(definition);
  return definition;
}

// The definition carries no endpoint digest, so the S part of the two names cannot be recomputed
// here: they are checked by prefix, by the absence of '*' and, for the event, by the nonce at its
// end. Equality with a freshly built definition covers the rest.
void ValidatePortableRecoveryTaskDefinition(const PortableRecoveryTaskDefinition& definition) {
  const std::filesystem::path helper(definition.helperPath);
  const std::string_view event = definition.readinessEventName;
  const bool valid =
      core::IsLowercaseUuid4(definition.transactionId) && core::IsBase64UrlNonce(definition.readinessNonce) &&
      !definition.userSid.empty() && definition.taskPath.starts_with(kPortableTaskPathPrefix) &&
      definition.taskPath.find('*') == std::string::npos && event.starts_with(kPortableEventPrefix) &&
      event.find('*') == std::string_view::npos && event.size() > definition.readinessNonce.size() + 1 &&
      event.ends_with(definition.readinessNonce) && helper.is_absolute() &&
      helper.filename() == kPortableRecoveryHelperName &&
      definition.arguments == ArgumentsFor(definition.transactionId) &&
      definition.logonType == kPortableTaskLogonType && definition.runLevel == kPortableTaskRunLevel &&
      definition.triggerType == kPortableTaskTriggerType &&
      definition.logonDelay == kPortableTaskLogonDelay && definition.reservedFirst.empty() &&
      definition.reservedSecond.empty() && definition.registrationFlags == kPortableTaskRegistrationFlags &&
      definition.runFlags == kPortableTaskRunFlags;
  // The descriptor is rebuilt only when the other fields hold, so an empty SID is refused before
  // it reaches the SID conversion.
  if (!valid || definition.securityDescriptor != BuildPortableRecoveryTaskSddl(definition.userSid)) {
    ThrowPortableRecoveryHostError(portable_run_message::kTaskDefinitionInvalid);
  }
}

std::string BuildPortableRecoveryTaskSddl(std::string_view userSid) {
  // Called for its check alone, since the text is spliced into the descriptor below.
  SidFromStringChecked(userSid);
  const std::string sid(userSid);
  return "O:" + sid + "G:" + sid + "D:P(A;;GA;;;" + sid + ")(A;;GA;;;SY)";
}

std::string LookupAccountNameOfSid(std::string_view userSid) {
  const platform::Principal principal = platform::PrincipalOfSid(SidFromStringChecked(userSid));
  std::optional<platform::LoginAccount> account;
  if (principal.kind == platform::PrincipalKind::user) {
    account = platform::LoginAccountOf(principal.id);
  } else if (principal.kind == platform::PrincipalKind::localSystem) {
    // LocalSystem is given the account with id 0; any other kind of principal leaves the account
    // unset and is refused below.
    account = platform::LoginAccountOf(0);
  }
  if (!account || account->name.empty()) {
    ThrowPortableRecoveryHostError(portable_run_message::kAccountNameUnavailable);
  }
  return account->name;
}

// The SID text is compared first, so the account lookup, which can throw, runs only when the texts
// differ.
bool TaskUserMatchesSid(std::string_view userId, std::string_view userSid) {
  return userId == userSid || userId == LookupAccountNameOfSid(userSid);
}

}  // namespace hoistwarden::recovery
