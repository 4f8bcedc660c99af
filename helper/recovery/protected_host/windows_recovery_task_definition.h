#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trust/protected_helper_endpoint_record.h"

namespace hoistwarden::recovery {

// The values that name one protected recovery task and its readiness event: the SYSTEM task that runs
// "hoistwarden --recover-current <txid>" at every boot, started once while a protected install
// prepares, which proves it is alive by setting the event.
struct WindowsRecoveryTaskDefinition {
  std::string transactionId;           // a lower-case UUID version 4
  std::string readinessNonce;          // 43 characters of unpadded base64url
  std::string taskPath;                // "\VernaLift-<S>-<txid>"
  std::string readinessEventName;      // "Global\VernaLift-RecoveryReady-<S>-<txid>-<nonce>"
  std::string helperPath;              // the endpoint's installed helper
  std::string arguments;               // "--recover-current <txid>"
  std::string securityDescriptor;      // kRecoveryTaskSddl
  std::string principal;               // "SYSTEM"
  std::int32_t logonType = 0;          // 5: service account
  std::int32_t runLevel = 0;           // 1: highest
  std::int32_t triggerType = 0;        // 8: boot
  std::int32_t registrationFlags = 0;  // 18: create, no access entry added for the principal
  std::int32_t runFlags = 0;

  friend bool operator==(const WindowsRecoveryTaskDefinition&,
                         const WindowsRecoveryTaskDefinition&) = default;
};

inline constexpr std::string_view kRecoveryTaskPathPrefix = "\\VernaLift-";
inline constexpr std::string_view kRecoveryEventPrefix = "Global\\VernaLift-RecoveryReady-";
inline constexpr std::string_view kRecoverCurrentSwitch = "--recover-current ";
inline constexpr std::string_view kRecoveryTaskSddl = "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)";
inline constexpr std::string_view kRecoveryTaskPrincipal = "SYSTEM";
inline constexpr std::int32_t kRecoveryTaskLogonType = 5;
inline constexpr std::int32_t kRecoveryTaskRunLevel = 1;
inline constexpr std::int32_t kRecoveryTaskTriggerType = 8;
inline constexpr std::int32_t kRecoveryTaskRegistrationFlags = 18;
inline constexpr std::int32_t kRecoveryTaskRunFlags = 0;

// Builds the definition for the endpoint's helper (only its package id and helper path are used), the
// transaction and the readiness nonce; S is the first 16 hex digits of the helper key's last element.
// Raises the endpoint record's error for a record that does not serialize, else
// WindowsRecoveryHostError.
WindowsRecoveryTaskDefinition BuildRecoveryTaskDefinition(
    const trust::ProtectedHelperEndpointRecord& endpoint, std::string_view transactionId,
    std::string_view readinessNonce);

// Raises WindowsRecoveryHostError "Windows recovery task definition is invalid" unless every field is
// as built.
void ValidateRecoveryTaskDefinition(const WindowsRecoveryTaskDefinition& definition);

}  // namespace hoistwarden::recovery
