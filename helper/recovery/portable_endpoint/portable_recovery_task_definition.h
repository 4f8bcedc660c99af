#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recovery/portable_endpoint/portable_recovery_endpoint.h"

namespace hoistwarden::recovery {

// The values that name one per-user recovery task and its readiness event: the user's task that runs
// the stable helper copy as "hoistwarden --portable-recover-current <txid>" at every logon of the user,
// started once while a portable install prepares, which proves it is alive by setting the event.
// S, the first 16 hex digits of the endpoint digest, ties both to one stable copy of one user and policy.
struct PortableRecoveryTaskDefinition {
  std::string transactionId;           // a lower-case UUID version 4
  std::string readinessNonce;          // 43 characters of unpadded base64url
  std::string taskPath;                // "\VernaLift-Portable-<S>-<txid>"
  std::string readinessEventName;      // "Local\VernaLift-PortableRecoveryReady-<S>-<txid>-<nonce>"
  std::string helperPath;              // the endpoint's stable helper copy
  std::string arguments;               // "--portable-recover-current <txid>"
  std::string securityDescriptor;      // BuildPortableRecoveryTaskSddl(userSid)
  std::string userSid;                 // the endpoint's user
  std::int32_t logonType = 0;          // 3: interactive token
  std::int32_t runLevel = 0;           // 0: least privilege
  std::int32_t triggerType = 0;        // 9: logon
  std::string logonDelay;              // "PT0M"
  std::string reservedFirst;           // always empty
  std::string reservedSecond;          // always empty
  std::int32_t registrationFlags = 0;  // 18: create, no access entry added for the principal
  std::int32_t runFlags = 0;           // 1

  friend bool operator==(const PortableRecoveryTaskDefinition&,
                         const PortableRecoveryTaskDefinition&) = default;
};

inline constexpr std::string_view kPortableTaskPathPrefix = "\\VernaLift-Portable-";
inline constexpr std::string_view kPortableEventPrefix = "Local\\VernaLift-PortableRecoveryReady-";
inline constexpr std::string_view kPortableRecoverCurrentSwitch = "--portable-recover-current";
inline constexpr std::int32_t kPortableTaskLogonType = 3;
inline constexpr std::int32_t kPortableTaskRunLevel = 0;
inline constexpr std::int32_t kPortableTaskTriggerType = 9;
inline constexpr std::string_view kPortableTaskLogonDelay = "PT0M";
inline constexpr std::int32_t kPortableTaskRegistrationFlags = 18;
inline constexpr std::int32_t kPortableTaskRunFlags = 1;

// Validates the endpoint, then "portable recovery task authority is invalid" unless the transaction id is
// a lower-case UUID version 4 and the nonce a 43-character base64url nonce.
PortableRecoveryTaskDefinition BuildPortableRecoveryTaskDefinition(const PortableRecoveryEndpoint& endpoint,
                                                                   std::string_view transactionId,
                                                                   std::string_view readinessNonce);

// "portable recovery task definition is invalid" unless every field is as built (the helper's file name
// exactly "hoistwarden", the arguments naming the definition's own transaction, the event name ending
// with its nonce).
void ValidatePortableRecoveryTaskDefinition(const PortableRecoveryTaskDefinition& definition);

// Owner and group the user, a protected DACL granting generic all to the user and to LocalSystem. The
// SID text must convert (SidFromStringChecked).
std::string BuildPortableRecoveryTaskSddl(std::string_view userSid);

// The account name of a user SID: its passwd name ("portable recovery account name is unavailable").
std::string LookupAccountNameOfSid(std::string_view userSid);

// Whether a task's user id names the user: the SID text or the account name, each compared exactly.
bool TaskUserMatchesSid(std::string_view userId, std::string_view userSid);

}  // namespace hoistwarden::recovery
