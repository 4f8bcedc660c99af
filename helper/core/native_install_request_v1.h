#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::core {

// Diagnostics kinds and the one stream an inherited-stream destination may name.
namespace diagnostics_destination {
inline constexpr std::string_view kInheritedStream = "inheritedStream";
inline constexpr std::string_view kPlatformLog = "platformLog";
inline constexpr std::string_view kStandardErrorStream = "stderr";
}  // namespace diagnostics_destination

// The directory or file to be replaced.
struct NativeInstallTargetV1 {
  // Read from the key "class".
  std::string targetClass;
  std::string pathHint;
  std::string targetNameHint;
  std::string executableRelativePath;
  std::string identityProofSha256;
};

struct NativeInstallIdentityV1 {
  std::string version;
  std::int64_t buildNumber = 0;
  std::string packageIdentitySha256;
};

struct NativeInstallStageV1 {
  std::string pathHint;
  // The SHA-256 (hex) of the stage's UUID nonce.
  std::string ownershipNonce;
  std::string provenanceSha256;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
};

struct NativeInstallSignedDescriptorV1 {
  std::string canonicalSha256;
  std::string signatureAlgorithm;
  std::string keyId;
  std::string signatureBase64;
};

// The process that asked for the install. Its start identity is free text here ("linux:" and 16
// hex digits from this build's caller); the exit monitor compares it with the live process.
struct NativeInstallCallerV1 {
  std::int64_t processId = 0;
  std::string processStartIdentity;
  std::string executableSha256;
  std::string packageId;
  std::string signerIdentity;
};

struct NativeInstallDiagnosticsDestinationV1 {
  // Whether the request carried "diagnosticsDestination"; when false the two texts are empty.
  bool present = false;
  std::string kind;
  std::string stream;
};

// The first message of an install session, checked for form only: whether what it names exists
// and agrees is the authorization's business.
struct NativeInstallRequestV1 {
  std::int64_t schemaVersion = 0;
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string policyId;
  std::string packageId;
  std::string strategy;
  std::string provider;
  NativeInstallTargetV1 target;
  NativeInstallIdentityV1 currentIdentity;
  NativeInstallIdentityV1 desiredIdentity;
  NativeInstallStageV1 stage;
  NativeInstallSignedDescriptorV1 signedDescriptor;
  NativeInstallCallerV1 caller;
  std::string requestNonce;
  NativeInstallDiagnosticsDestinationV1 diagnosticsDestination;
};

// Decodes one canonical request text, or throws NativeInstallProtocolError with the code of the
// first failing check. Pure: reads nothing but `text`.
NativeInstallRequestV1 DecodeNativeInstallRequestV1(std::string_view text);

}  // namespace hoistwarden::core
