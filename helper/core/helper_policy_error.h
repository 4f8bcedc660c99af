/*
 * Gives the helper policy parser its own exception type and the fixed set of texts that type can
 * carry. The tag struct makes the alias a type distinct from other instantiations of
 * MachineCodeError, so a handler can name policy refusals without naming other coded errors.
 * Because the code is also the message, changing a literal below changes what callers and tests
 * compare with. ParseHelperPolicy stops at its first failing check, so a policy with several
 * faults yields one code.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::core {

// The refusal of a helper policy: one machine code, which is also the message.
using HelperPolicyError = MachineCodeError<struct HelperPolicyErrorTag>;

// Every code the policy parser raises, shared by the code and its tests. The ones that end in ':' are
// followed by a key or a dotted path (never an array position).
namespace helper_policy_code {
inline constexpr std::string_view kInvalidPolicyJson = "invalidPolicyJson";
// A prefix, not a whole code: with the key policyId the message reads "missingField:policyId", so
// comparing a message for equality with the bare constant does not match.
inline constexpr std::string_view kMissingField = "missingField:";
inline constexpr std::string_view kUnknownField = "unknownField:";
inline constexpr std::string_view kInvalidInteger = "invalidInteger:";
inline constexpr std::string_view kInvalidString = "invalidString:";
inline constexpr std::string_view kInvalidIdentifier = "invalidIdentifier:";
inline constexpr std::string_view kInvalidArray = "invalidArray:";
inline constexpr std::string_view kPolicyRollback = "policyRollback";
inline constexpr std::string_view kApplicationPackageIdMismatch = "applicationPackageIdMismatch";
inline constexpr std::string_view kInvalidSigner = "invalidSigner";
inline constexpr std::string_view kWildcardSigner = "wildcardSigner";
inline constexpr std::string_view kUnknownTargetClass = "unknownTargetClass";
inline constexpr std::string_view kDuplicateTargetClass = "duplicateTargetClass";
inline constexpr std::string_view kRootFilesystemAuthorization = "rootFilesystemAuthorization";
inline constexpr std::string_view kRelativeInstallRoot = "relativeInstallRoot";
inline constexpr std::string_view kInvalidInstallRoot = "invalidInstallRoot";
inline constexpr std::string_view kDuplicateInstallRoot = "duplicateInstallRoot";
inline constexpr std::string_view kEmptyReleaseRootPublicKeys = "emptyReleaseRootPublicKeys";
inline constexpr std::string_view kInvalidReleaseKeyId = "invalidReleaseKeyId";
inline constexpr std::string_view kDuplicateReleaseKeyId = "duplicateReleaseKeyId";
inline constexpr std::string_view kInvalidReleaseKeyAlgorithm = "invalidReleaseKeyAlgorithm";
// Complete as it stands, although it contains a colon: the dotted path is already part of the
// literal.
inline constexpr std::string_view kInvalidPublicKeyType = "invalidType:releaseRootPublicKeys.publicKeyBase64";
// This text is also the start of kEmptyReleaseRootPublicKeys, so the two must be told apart by
// whole comparison, not by prefix.
inline constexpr std::string_view kEmptyReleaseRootPublicKey = "emptyReleaseRootPublicKey";
inline constexpr std::string_view kEmptyAllowedStrategies = "emptyAllowedStrategies";
inline constexpr std::string_view kUnknownStrategy = "unknownStrategy";
inline constexpr std::string_view kStrategyProviderMismatch = "strategyProviderMismatch";
inline constexpr std::string_view kDuplicateAllowedStrategy = "duplicateAllowedStrategy";
inline constexpr std::string_view kPortablePolicyRequestsElevation = "portablePolicyRequestsElevation";
}  // namespace helper_policy_code

}  // namespace hoistwarden::core
