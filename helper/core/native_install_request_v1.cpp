/*
 * Turns the text of an install request into a NativeInstallRequestV1 and refuses whatever departs
 * from the expected form. DecodeNativeInstallRequestV1 parses the text, requires canonical bytes,
 * fixes the set of root keys, then reads the fields in turn, with a reader for each nested object.
 * Two values read early are handed on: the strategy limits the target class, and the package id
 * must reappear in the caller. A failed check throws, so no partly filled request gets out, and
 * the order of reads decides which error a request with several faults gives.
 */
#include "core/native_install_request_v1.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/lowercase_uuid_text.h"
#include "core/native_install_request_v1_error.h"
#include "core/native_install_request_v1_fields.h"
#include "core/native_install_request_v1_tables.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// 2^32 - 1, so an accepted process id fits an unsigned 32-bit integer.
constexpr std::int64_t kMaxProcessId = 4294967295;
constexpr std::size_t kMaxPathHintCodePoints = 4096;
// Counted in code points, not bytes: 255 two-byte letters take 510 bytes and are still within the
// limit.
constexpr std::size_t kMaxTargetNameHintCodePoints = 255;
constexpr std::size_t kMaxExecutablePathCodePoints = 1024;
constexpr std::size_t kMaxVersionCodePoints = 128;
constexpr std::size_t kMaxProcessStartIdentityCodePoints = 256;
constexpr std::size_t kMaxSignerIdentityCodePoints = 512;
constexpr std::size_t kMaxKeyIdBytes = 128;
// Base64 of 64 bytes: 21 groups of three bytes give 84 characters, and the byte left over gives
// two characters and "==", 88 in all.
constexpr std::size_t kSignatureBase64Bytes = 88;
constexpr std::string_view kSignatureAlgorithm = "ed25519";

// Turns parser errors into protocol codes: a repeated key keeps its detail, while other JSON
// errors share the one invalid-JSON code.
JsonValue ParseRequestJson(std::string_view text) {
  try {
    return ParseJson(text);
  } catch (const JsonError& error) {
    const std::string_view message = error.what();
    // The kind of error shows only in the start of its text, so this mapping depends on the parser
    // using the same prefix constant. The view points into `error`, which lives until the handler
    // ends.
    if (message.starts_with(json_message::kDuplicateKeyPrefix)) {
      ThrowNativeInstallProtocolError(protocol_code::kDuplicateKeyPrefix,
                                      message.substr(json_message::kDuplicateKeyPrefix.size()));
    }
    ThrowNativeInstallProtocolError(protocol_code::kInvalidJson);
  }
}

// Any integer reads; only 1 is supported.
void RequireVersionOne(const JsonValue& value, std::string_view path, std::string_view code) {
  // The range is the whole of int64, so that 2 or -5 fails with the caller's version code and not
  // as out of range.
  if (ReadIntegerField(value, path, kInt64Min, kInt64Max) != 1) ThrowNativeInstallProtocolError(code);
}

// Upper-case hex is refused, not lowered, so a transaction id has a single spelling.
std::string ReadTransactionId(const JsonValue& value) {
  const std::string& text = ReadStringField(value, "transactionId");
  if (!IsLowercaseUuidText(text)) ThrowNativeInstallProtocolError(protocol_code::kInvalidTransactionId);
  return text;
}

// Takes the set as a test function, together with the code for a value outside it, so that
// strategy, provider and target class share one path.
std::string ReadMemberOf(const JsonValue& value, std::string_view path,
                         bool (*isMember)(std::string_view) noexcept, std::string_view code) {
  const std::string& text = ReadStringField(value, path);
  if (!isMember(text)) ThrowNativeInstallProtocolError(code);
  return text;
}

// Accepts a single name, not a path: "a/b" and "C:" fail, while "app..old" passes, since dots are
// refused only when they are the whole name.
bool IsTargetNameHint(std::string_view text) {
  const std::size_t code_points = ValidateUtf8(text);
  return code_points >= 1 && code_points <= kMaxTargetNameHintCodePoints && text != "." && text != ".." &&
         text.find_first_of("/\\:") == std::string_view::npos;
}

// A relative path below the target: no root, no drive, no backslash, and no empty, "." or ".." piece.
bool IsExecutableRelativePath(std::string_view text) {
  const std::size_t code_points = ValidateUtf8(text);
  // The length test must come first, because front() on an empty view is undefined. The size test
  // guards text[1] in the same way; "C:x" is refused as a drive path.
  if (code_points < 1 || code_points > kMaxExecutablePathCodePoints || text.front() == '/' ||
      text.find('\\') != std::string_view::npos ||
      (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':')) {
    return false;
  }
  std::size_t start = 0;
  // Takes one piece between slashes per turn. For "bin/app" the first turn takes "bin" and sets
  // start to 4; the second finds no further slash, takes "app" and returns true.
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view piece =
        text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    // After a final slash, as in "bin/", start equals the size. find and substr accept that, and
    // the next turn refuses the empty piece.
    start = slash + 1;
  }
}

// The class is read first, so a class that does not go with the strategy is refused before the
// other target values are looked at.
NativeInstallTargetV1 ReadTarget(const JsonValue& value, std::string_view strategy) {
  const JsonObject& object = ReadObjectField(
      value, "target",
      {"class", "pathHint", "targetNameHint", "executableRelativePath", "identityProofSha256"});
  NativeInstallTargetV1 target;
  target.targetClass = ReadMemberOf(CheckedMember(object, "class"), "target.class", IsInstallTargetClass,
                                    protocol_code::kUnknownTargetClass);
  if (!StrategyTargetClassTableAllows(strategy, target.targetClass)) {
    ThrowNativeInstallProtocolError(protocol_code::kStrategyTargetMismatch);
  }
  target.pathHint =
      ReadTextField(CheckedMember(object, "pathHint"), "target.pathHint", kMaxPathHintCodePoints);
  target.targetNameHint = ReadStringField(CheckedMember(object, "targetNameHint"), "target.targetNameHint");
  if (!IsTargetNameHint(target.targetNameHint)) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidTargetNameHint);
  }
  target.executableRelativePath =
      ReadStringField(CheckedMember(object, "executableRelativePath"), "target.executableRelativePath");
  if (!IsExecutableRelativePath(target.executableRelativePath)) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidExecutableRelativePath);
  }
  target.identityProofSha256 =
      ReadDigestField(CheckedMember(object, "identityProofSha256"), "target.identityProofSha256");
  return target;
}

// Serves both the current and the desired identity; `path` lets an error name the one at fault.
NativeInstallIdentityV1 ReadIdentity(const JsonValue& value, std::string_view path) {
  const JsonObject& object =
      ReadObjectField(value, path, {"version", "buildNumber", "packageIdentitySha256"});
  NativeInstallIdentityV1 identity;
  identity.version =
      ReadTextField(CheckedMember(object, "version"), JoinFieldPath(path, "version"), kMaxVersionCodePoints);
  // Zero is accepted, and authorization expects it when the descriptor has no build number.
  identity.buildNumber = ReadIntegerField(CheckedMember(object, "buildNumber"),
                                          JoinFieldPath(path, "buildNumber"), 0, kInt64Max);
  identity.packageIdentitySha256 = ReadDigestField(CheckedMember(object, "packageIdentitySha256"),
                                                   JoinFieldPath(path, "packageIdentitySha256"));
  return identity;
}

// Checks form only. RequireBinding later compares the digests and the length with the stage
// provenance and the descriptor.
NativeInstallStageV1 ReadStage(const JsonValue& value) {
  const JsonObject& object = ReadObjectField(
      value, "stage", {"pathHint", "ownershipNonce", "provenanceSha256", "artifactSha256", "artifactLength"});
  NativeInstallStageV1 stage;
  stage.pathHint = ReadTextField(CheckedMember(object, "pathHint"), "stage.pathHint", kMaxPathHintCodePoints);
  // Read as a digest because the request carries the hash of the provenance nonce, with a code of
  // its own for a malformed one.
  stage.ownershipNonce = ReadDigestField(CheckedMember(object, "ownershipNonce"), "stage.ownershipNonce",
                                         protocol_code::kInvalidStageOwnershipNonce);
  stage.provenanceSha256 =
      ReadDigestField(CheckedMember(object, "provenanceSha256"), "stage.provenanceSha256");
  stage.artifactSha256 = ReadDigestField(CheckedMember(object, "artifactSha256"), "stage.artifactSha256");
  // The lower bound of 1 refuses an empty artifact.
  stage.artifactLength =
      ReadIntegerField(CheckedMember(object, "artifactLength"), "stage.artifactLength", 1, kInt64Max);
  return stage;
}

bool IsKeyIdByte(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// '=' is not in this set, so padding can stand only where IsSignatureBase64 looks for it.
bool IsStandardBase64Byte(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padded standard base64 of 64 bytes; the unused low bits of the last data character are not tested.
bool IsSignatureBase64(std::string_view text) {
  // The size test comes first, which keeps end() - 2 inside the text. The scan covers the 86
  // characters before the padding.
  return text.size() == kSignatureBase64Bytes && text.ends_with("==") &&
         std::all_of(text.begin(), text.end() - 2, IsStandardBase64Byte);
}

// Verifies no signature: the values are held for RequireSignedFields, which compares them with the
// descriptor's own.
NativeInstallSignedDescriptorV1 ReadSignedDescriptor(const JsonValue& value) {
  const JsonObject& object = ReadObjectField(
      value, "signedDescriptor", {"canonicalSha256", "signatureAlgorithm", "keyId", "signatureBase64"});
  NativeInstallSignedDescriptorV1 descriptor;
  descriptor.canonicalSha256 =
      ReadDigestField(CheckedMember(object, "canonicalSha256"), "signedDescriptor.canonicalSha256");
  descriptor.signatureAlgorithm =
      ReadStringField(CheckedMember(object, "signatureAlgorithm"), "signedDescriptor.signatureAlgorithm");
  if (descriptor.signatureAlgorithm != kSignatureAlgorithm) {
    ThrowNativeInstallProtocolError(protocol_code::kUnsupportedDescriptorSignatureAlgorithm);
  }
  descriptor.keyId = ReadStringField(CheckedMember(object, "keyId"), "signedDescriptor.keyId");
  // The empty test is needed because all_of over no characters is true. Accepted bytes are ASCII,
  // so the byte limit is also a limit in characters.
  if (descriptor.keyId.empty() || descriptor.keyId.size() > kMaxKeyIdBytes ||
      !std::all_of(descriptor.keyId.begin(), descriptor.keyId.end(), IsKeyIdByte)) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidDescriptorKeyId);
  }
  descriptor.signatureBase64 =
      ReadStringField(CheckedMember(object, "signatureBase64"), "signedDescriptor.signatureBase64");
  if (!IsSignatureBase64(descriptor.signatureBase64)) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidDescriptorSignature);
  }
  return descriptor;
}

// `packageId` is the one from the request root, which must therefore be read before the caller.
NativeInstallCallerV1 ReadCaller(const JsonValue& value, std::string_view packageId) {
  const JsonObject& object = ReadObjectField(
      value, "caller",
      {"processId", "processStartIdentity", "executableSha256", "packageId", "signerIdentity"});
  NativeInstallCallerV1 caller;
  // Starts at 1, so process id 0 is refused.
  caller.processId =
      ReadIntegerField(CheckedMember(object, "processId"), "caller.processId", 1, kMaxProcessId);
  caller.processStartIdentity =
      ReadTextField(CheckedMember(object, "processStartIdentity"), "caller.processStartIdentity",
                    kMaxProcessStartIdentityCodePoints);
  caller.executableSha256 =
      ReadDigestField(CheckedMember(object, "executableSha256"), "caller.executableSha256");
  caller.packageId = ReadIdentifierField(CheckedMember(object, "packageId"), "caller.packageId",
                                         protocol_code::kInvalidCallerPackageId);
  // Compared only after the caller's id has passed its own form check, so a malformed id and a
  // different one give different codes.
  if (caller.packageId != packageId) ThrowNativeInstallProtocolError(protocol_code::kCallerPackageIdMismatch);
  caller.signerIdentity = ReadTextField(CheckedMember(object, "signerIdentity"), "caller.signerIdentity",
                                        kMaxSignerIdentityCodePoints);
  return caller;
}

// The key list cannot settle whether `stream` belongs, since that depends on `kind`: the inherited
// stream needs it, the platform log forbids it.
NativeInstallDiagnosticsDestinationV1 ReadDiagnosticsDestination(const JsonValue& value) {
  const JsonObject& object = ReadObjectField(value, "diagnosticsDestination", {"kind"}, {"stream"});
  NativeInstallDiagnosticsDestinationV1 destination;
  // Records that the request held this object; the decoder does not call this function when the
  // key is absent.
  destination.present = true;
  destination.kind = ReadStringField(CheckedMember(object, "kind"), "diagnosticsDestination.kind");
  const auto stream = object.find("stream");
  if (destination.kind == diagnostics_destination::kInheritedStream) {
    // Must precede the read of stream->second, as the end iterator may not be dereferenced.
    if (stream == object.end())
      ThrowNativeInstallProtocolError(protocol_code::kInvalidDiagnosticsDestination);
    destination.stream = ReadStringField(stream->second, "diagnosticsDestination.stream");
    if (destination.stream != diagnostics_destination::kStandardErrorStream) {
      ThrowNativeInstallProtocolError(protocol_code::kInvalidDiagnosticsDestination);
    }
  } else if (destination.kind == diagnostics_destination::kPlatformLog) {
    // A stream given with the platform log is an error, not a value to ignore.
    if (stream != object.end())
      ThrowNativeInstallProtocolError(protocol_code::kInvalidDiagnosticsDestination);
  } else {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidDiagnosticsDestination);
  }
  return destination;
}

}  // namespace

NativeInstallRequestV1 DecodeNativeInstallRequestV1(std::string_view text) {
  // Called for its check alone; the code point count it returns is not used.
  ValidateUtf8(text);
  const JsonValue value = ParseRequestJson(text);
  // The text must equal what the canonical writer gives for its value, so one request cannot
  // arrive in two spellings. This runs before the test of the root's kind, so a non-canonical
  // array is reported as non-canonical.
  if (SerializeCanonicalJson(value) != text)
    ThrowNativeInstallProtocolError(protocol_code::kNonCanonicalJson);
  // Without this test a root such as [] would leave through AsJsonObject as a JsonError instead of
  // a protocol error.
  if (value.kind() != JsonValueKind::kObject) {
    ThrowNativeInstallProtocolError(protocol_code::kInvalidTypePrefix, protocol_code::kRequestPath);
  }
  const JsonObject& root = AsJsonObject(value);
  // Settles the key set before any member is read; of the root keys only diagnosticsDestination
  // may be missing.
  RequireExactJsonKeys(
      root,
      {"schemaVersion", "protocolVersion", "transactionId", "policyId", "packageId", "strategy", "provider",
       "target", "currentIdentity", "desiredIdentity", "stage", "signedDescriptor", "caller", "requestNonce"},
      {"diagnosticsDestination"}, "");

  NativeInstallRequestV1 request;
  RequireVersionOne(CheckedMember(root, "schemaVersion"), "schemaVersion",
                    protocol_code::kUnsupportedSchemaVersion);
  request.schemaVersion = 1;
  RequireVersionOne(CheckedMember(root, "protocolVersion"), "protocolVersion",
                    protocol_code::kUnsupportedProtocolVersion);
  request.protocolVersion = 1;
  request.transactionId = ReadTransactionId(CheckedMember(root, "transactionId"));
  request.policyId =
      ReadIdentifierField(CheckedMember(root, "policyId"), "policyId", protocol_code::kInvalidPolicyId);
  request.packageId =
      ReadIdentifierField(CheckedMember(root, "packageId"), "packageId", protocol_code::kInvalidPackageId);
  request.strategy = ReadMemberOf(CheckedMember(root, "strategy"), "strategy", IsInstallStrategy,
                                  protocol_code::kUnknownStrategy);
  request.provider = ReadMemberOf(CheckedMember(root, "provider"), "provider", IsInstallProvider,
                                  protocol_code::kUnknownProvider);
  // Both names are known by now; this tests whether they go together.
  if (!StrategyProviderTableAllows(request.strategy, request.provider)) {
    ThrowNativeInstallProtocolError(protocol_code::kStrategyProviderMismatch);
  }
  request.target = ReadTarget(CheckedMember(root, "target"), request.strategy);
  request.currentIdentity = ReadIdentity(CheckedMember(root, "currentIdentity"), "currentIdentity");
  request.desiredIdentity = ReadIdentity(CheckedMember(root, "desiredIdentity"), "desiredIdentity");
  request.stage = ReadStage(CheckedMember(root, "stage"));
  request.signedDescriptor = ReadSignedDescriptor(CheckedMember(root, "signedDescriptor"));
  request.caller = ReadCaller(CheckedMember(root, "caller"), request.packageId);
  request.requestNonce = ReadStringField(CheckedMember(root, "requestNonce"), "requestNonce");
  if (!IsBase64UrlNonce(request.requestNonce))
    ThrowNativeInstallProtocolError(protocol_code::kInvalidRequestNonce);
  // When the key is absent, the field keeps the default of the request struct.
  const auto diagnostics = root.find("diagnosticsDestination");
  if (diagnostics != root.end())
    request.diagnosticsDestination = ReadDiagnosticsDestination(diagnostics->second);
  return request;
}

}  // namespace hoistwarden::core
