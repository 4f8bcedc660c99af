/*
 * Derives the names, arguments and fixed settings of one recovery task from an endpoint record, a
 * transaction id and a nonce, and checks such a definition. The builder checks its inputs,
 * composes the strings and passes the result through the validator before returning it, so an
 * unsuitable helper path in the endpoint also ends as an exception. Nothing is registered or
 * started here.
 */
#include "recovery/protected_host/windows_recovery_task_definition.h"

#include "core/text_validators.h"
#include "recovery/protected_host/windows_recovery_host_error.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kSuffixDigits = 16;

// Compares the text after the last slash, so "/a/b/c" is judged by "c"; a relative path fails at
// the first test.
bool HelperPathIsValid(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.starts_with('/') && slash != std::string::npos &&
         std::string_view(path).substr(slash + 1) == trust::kHelperExecutableName;
}

// With a 43-character nonce the name needs at least 45 characters. A built one has 31 + 16 + 1 +
// 36 + 1 + 43 = 128.
bool EventNameIsValid(const WindowsRecoveryTaskDefinition& definition) {
  const std::string& name = definition.readinessEventName;
  return name.starts_with(kRecoveryEventPrefix) && name.find('*') == std::string::npos &&
         name.size() > definition.readinessNonce.size() + 1 && name.ends_with(definition.readinessNonce);
}

}  // namespace

WindowsRecoveryTaskDefinition BuildRecoveryTaskDefinition(
    const trust::ProtectedHelperEndpointRecord& endpoint, std::string_view transactionId,
    std::string_view readinessNonce) {
  // Called for its exception alone: a record that does not serialize raises before the id and
  // nonce are looked at.
  [[maybe_unused]] const std::string serialized = trust::SerializeEndpointRecord(endpoint);
  if (!core::IsLowercaseUuid4(transactionId) || !core::IsBase64UrlNonce(readinessNonce)) {
    ThrowRecoveryHostError(recovery_host_message::kAuthorityInvalid);
  }
  const std::string keyPath = trust::EndpointHelperKeyPath(endpoint.packageId, endpoint.helperPath);
  // A last element "0123456789abcdef01" gives "0123456789abcdef". The task path and the event name
  // share this suffix.
  const std::string suffix = keyPath.substr(keyPath.rfind('\\') + 1, kSuffixDigits);
  const std::string transaction(transactionId);
  WindowsRecoveryTaskDefinition definition{
      .transactionId = transaction,
      .readinessNonce = std::string(readinessNonce),
      .taskPath = std::string(kRecoveryTaskPathPrefix) + suffix + "-" + transaction,
      .readinessEventName =
          std::string(kRecoveryEventPrefix) + suffix + "-" + transaction + "-" + std::string(readinessNonce),
      .helperPath = endpoint.helperPath,
      .arguments = std::string(kRecoverCurrentSwitch) + transaction,
      .securityDescriptor = std::string(kRecoveryTaskSddl),
      .principal = std::string(kRecoveryTaskPrincipal),
      .logonType = kRecoveryTaskLogonType,
      .runLevel = kRecoveryTaskRunLevel,
      .triggerType = kRecoveryTaskTriggerType,
      .registrationFlags = kRecoveryTaskRegistrationFlags,
      .runFlags = kRecoveryTaskRunFlags,
  };
  ValidateRecoveryTaskDefinition(definition);
  return definition;
}

void ValidateRecoveryTaskDefinition(const WindowsRecoveryTaskDefinition& definition) {
  // The arguments are recomputed from the definition's own id, so changing transactionId alone
  // makes the definition invalid.
  const bool valid =
      core::IsLowercaseUuid4(definition.transactionId) && core::IsBase64UrlNonce(definition.readinessNonce) &&
      definition.taskPath.starts_with(kRecoveryTaskPathPrefix) &&
      definition.taskPath.find('*') == std::string::npos && EventNameIsValid(definition) &&
      HelperPathIsValid(definition.helperPath) &&
      definition.arguments == std::string(kRecoverCurrentSwitch) + definition.transactionId &&
      definition.securityDescriptor == kRecoveryTaskSddl && definition.principal == kRecoveryTaskPrincipal &&
      definition.logonType == kRecoveryTaskLogonType && definition.runLevel == kRecoveryTaskRunLevel &&
      definition.triggerType == kRecoveryTaskTriggerType &&
      definition.registrationFlags == kRecoveryTaskRegistrationFlags &&
      definition.runFlags == kRecoveryTaskRunFlags;
  if (!valid) {
    ThrowRecoveryHostError(recovery_host_message::kDefinitionInvalid);
  }
}

}  // namespace hoistwarden::recovery
