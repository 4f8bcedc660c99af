/*
 * Checks an install request against the running caller, the target directory, the staged folder
 * and the helper's policy, mostly by raising an error at the first rule that fails. Paths are
 * first resolved or pinned; the caller's process and program are then compared with what the
 * request claims, and the target's program and identity proof with policy and request. Protected
 * and portable policies differ in the publisher rule, the install roots and the proofs they
 * accept. The payload identity is assembled from the request, the seal and the policy, without
 * reading the disk.
 */
#include "trust/install_request_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/helper_locator_path.h"
#include "core/helper_outcome_table.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/native_install_authorization_error.h"
#include "core/sha256_hasher.h"
#include "core/text_validators.h"
#include "platform/access_check.h"
#include "platform/executable_file_calls.h"
#include "platform/file_system_calls.h"
#include "platform/linked_directory_open.h"
#include "platform/path_walk_calls.h"
#include "platform/process_credentials.h"
#include "platform/process_handle.h"
#include "platform/process_record.h"
#include "platform/process_start_identity.h"
#include "platform/regular_file_open.h"
#include "platform/system_roots.h"
#include "transactions/pinned_directory.h"
#include "transactions/process_start_identity_lookup.h"
#include "trust/inno_uninstall_record.h"
#include "trust/measured_executable_content.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::trust {
namespace {

using core::ThrowNativeInstallAuthorizationError;

// Upper bound for one read request; files larger than this are read in several rounds.
constexpr std::size_t kMetadataChunk = 65536;

std::string Labelled(std::string_view label, std::string_view suffix) {
  return std::string(label) + std::string(suffix);
}

std::string AuthorizerSha256Hex(std::string_view bytes) {
  return core::Sha256Hex<core::NativeInstallAuthorizationError>(
      bytes, core::Sha256FailureMessages::Uniform(install_request_message::kSha256Failed));
}

std::string JoinBelow(std::string_view directory, std::string_view relative) {
  std::string joined(directory);
  // Avoids a doubled separator: "/" and "bin/app" give "/bin/app", as "/opt/app" and "bin/app"
  // give "/opt/app/bin/app".
  if (joined.empty() || joined.back() != '/') {
    joined += '/';
  }
  joined += relative;
  return joined;
}

// A path that ends in a slash gives an empty string, and one without a slash is returned whole.
std::string LastElement(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::int64_t CallerStartIdentity(int caller) {
  return transactions::GetProcessStartIdentity(caller, platform::SystemProcessStartIdentities());
}

// The publisher rule of the policy for `identity`. A protected policy names the publisher; a portable
// one pins the program's digest and takes the publisher the caller reported. `requestSignerBound` adds
// the protected rule that the caller reported the policy's publisher itself.
bool SignerRuleHolds(const WindowsHelperPolicy& policy, const core::NativeInstallRequestV1& request,
                     const RetainedExecutableIdentity& identity, bool requestSignerBound) {
  const WindowsHelperPolicyTexts& texts = policy.texts();
  if (policy.portable()) {
    // The digest is compared first, so the signer reported by the caller is validated and used
    // only for the program that the policy pins.
    return texts.applicationSignerKind == "sha256" && texts.applicationSignerValue == identity.sha256 &&
           AuthorizerUtf8ToWide(request.caller.signerIdentity, "caller signer") == identity.signerName;
  }
  return (!requestSignerBound || request.caller.signerIdentity == texts.applicationSignerValue) &&
         AuthorizerUtf8ToWide(texts.applicationSignerValue, "application publisher") == identity.signerName;
}

std::optional<std::string> UninstallIdentityForCaller(std::string_view target, std::string_view packageId,
                                                      int caller) {
  platform::CredentialSnapshot credentials;
  // A caller whose credentials cannot be read has no entry it could not have written: the marker decides.
  if (platform::CredentialsOfProcess(caller, credentials) != 0) {
    return std::nullopt;
  }
  // Only entries that this caller cannot write count, so a caller cannot produce its own proof
  // through the registry.
  return FindInnoUninstallRecordForCaller(platform::CurrentSystemRoots().registry, target, packageId,
                                          credentials);
}

}  // namespace

// Validates and returns the same UTF-8 bytes; nothing is widened. The label starts the error text,
// so it tells which field of the request was refused.
std::string AuthorizerUtf8ToWide(std::string_view text, std::string_view label) {
  // A NUL would end the text early wherever it reaches the system as a path.
  if (text.empty() || text.size() > 2147483647U || !core::IsStrictUtf8(text) ||
      text.find('\0') != std::string_view::npos) {
    ThrowNativeInstallAuthorizationError(Labelled(label, install_request_message::kInvalidUtf8Suffix));
  }
  return std::string(text);
}

std::string ResolveCanonicalDirectory(std::string_view hint, std::string_view label) {
  const std::string path = AuthorizerUtf8ToWide(hint, label);
  std::string finalPath;
  {
    platform::OwnedHandle directory;
    if (platform::OpenDirectoryFollowingLinks(path, directory) != 0 ||
        platform::FinalPathOfDescriptor(directory.get(), finalPath) != 0) {
      // A failed open and a failed path lookup both end as an empty path, so the single check
      // below refuses them with the same message.
      finalPath.clear();
    }
  }
  // The entry at the final path itself, not followed: a link swapped in since the open is refused, and a
  // deleted directory's path (" (deleted)" appended) names nothing.
  platform::FileStatus entry;
  if (finalPath.empty() || finalPath.front() != '/' || platform::StatEntry(AT_FDCWD, finalPath, entry) != 0 ||
      !S_ISDIR(entry.mode)) {
    ThrowNativeInstallAuthorizationError(
        Labelled(label, install_request_message::kNotCanonicalDirectorySuffix));
  }
  return finalPath;
}

transactions::PinnedDirectory PinStageWithoutLinks(std::string_view hint) {
  // This stays outside the try block, so a malformed hint keeps its own error. Failures while
  // pinning are all turned into the one stage refusal.
  const std::string path = AuthorizerUtf8ToWide(hint, "stage path");
  try {
    return transactions::PinDirectoryPath(path);
  } catch (const std::exception&) {
    ThrowNativeInstallAuthorizationError(core::stage_refusal_message::kNotCanonicalDirectory);
  }
}

void RequireCallerStage(const transactions::PinnedDirectory& stage, int caller) {
  // Root installs from the stage and removes it afterwards: only a folder of the caller's own may be
  // handed over, never one of root's that a link or a guessed path leads to.
  platform::CredentialSnapshot credentials;
  platform::FileStatus status;
  // The owner is read from the pinned handle and not from the path, so the folder judged is the
  // one that is held. If the credentials or the status cannot be read, the stage is refused.
  if (platform::CredentialsOfProcess(caller, credentials) != 0 ||
      platform::StatDescriptor(stage.handle.descriptor(), status) != 0 || !S_ISDIR(status.mode) ||
      status.uid != credentials.uid) {
    ThrowNativeInstallAuthorizationError(core::stage_refusal_message::kNotCanonicalDirectory);
  }
}

// Compares normalized forms, so both arguments may be written differently and still match. An
// empty base contains nothing; without that check it would be a prefix of every path.
bool IsSameOrInsidePath(std::string_view path, std::string_view base) {
  const std::string comparablePath = core::NormalizeHelperLocatorPath(std::string(path));
  const std::string comparableBase = core::NormalizeHelperLocatorPath(std::string(base));
  if (comparableBase.empty()) {
    return false;
  }
  if (comparablePath == comparableBase) {
    return true;
  }
  // A common prefix is not enough: "/opt/app2" starts with "/opt/app", but the character after the
  // prefix is "2" and not a slash, so it lies outside. "/opt/app/bin" has the slash there and lies
  // inside.
  if (comparablePath.size() <= comparableBase.size() || !comparablePath.starts_with(comparableBase)) {
    return false;
  }
  // Below the root "/" every path continues after the base's own separator.
  return comparableBase.back() == '/' || comparablePath[comparableBase.size()] == '/';
}

// Reads a whole file of at most `limit` bytes, given by absolute path. The parent is opened
// without links and the file is then opened beneath that handle, so a link in either part is
// refused and not followed.
std::string ReadHelperMetadataFile(const std::string& path, std::uint64_t limit) {
  const std::size_t slash = path.rfind('/');
  // For a path without any slash, rfind gives npos and slash + 1 wraps to 0; the test of the first
  // character has refused such a path by then.
  if (path.empty() || path.front() != '/' || slash + 1 == path.size()) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMetadataUnavailable);
  }
  platform::OwnedHandle parent;
  platform::OwnedHandle file;
  if (platform::OpenDirectoryWithoutLinks(slash == 0 ? "/" : path.substr(0, slash), parent) != 0) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMetadataUnavailable);
  }
  if (const int error = platform::OpenRegularFileBeneath(parent.get(), path.substr(slash + 1), file);
      error != 0) {
    // A link, a directory or a special file in the file's place is there, but no bounded regular file.
    ThrowNativeInstallAuthorizationError(error == ELOOP || error == EINVAL
                                             ? install_request_message::kMetadataNotBounded
                                             : install_request_message::kMetadataUnavailable);
  }
  platform::FileStatus status;
  // Size and type come from the open descriptor, so they describe the file that is read. The size
  // is checked before the buffer is allocated, which bounds the memory a large file can claim.
  if (platform::StatDescriptor(file.get(), status) != 0 || !S_ISREG(status.mode) ||
      status.size > 0xFFFFFFFFULL || status.size > limit) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMetadataNotBounded);
  }
  std::string bytes(static_cast<std::size_t>(status.size), '\0');
  std::size_t done = 0;
  // A read may return less than asked, so the loop continues from what has arrived. End of file
  // before the measured size means the file shrank, and it is refused instead of returned with
  // zero bytes at the end. Bytes added after the measurement are not read.
  while (done < bytes.size()) {
    std::size_t count = 0;
    if (platform::ReadSome(file.get(), bytes.data() + done, std::min(kMetadataChunk, bytes.size() - done),
                           count) != 0 ||
        count == 0) {
      ThrowNativeInstallAuthorizationError(install_request_message::kMetadataReadFailed);
    }
    done += count;
  }
  return bytes;
}

std::string QueryRetainedCallerExecutablePath(int caller) {
  std::string path;
  if (platform::ExecutablePathOfProcess(caller, path) != 0 || path.empty() || path.size() > 32767) {
    throw std::runtime_error(std::string(install_request_message::kCallerPathUnavailable));
  }
  return path;
}

// The accepted range, 1 to 0xFFFFFFFF, makes the narrowing cast lossless. Failure raises a plain
// runtime_error, as in the path lookup above, and not the authorization error used for a mismatch.
std::uint32_t RetainedProcessId(int caller) {
  std::int64_t processId = 0;
  if (platform::ProcessIdOfPidfd(caller, processId) != 0 || processId <= 0 || processId > 0xFFFFFFFFLL) {
    throw std::runtime_error(std::string(install_request_message::kCallerIdUnavailable));
  }
  return static_cast<std::uint32_t>(processId);
}

// Proves that the process behind `caller` is the one the request describes and that it runs the
// target's own program. `caller` is a process descriptor, so the process ID is derived from it and
// compared with the request, never looked up from the number sent.
void VerifyCallerBinding(int caller, CallerProgramMeasurement& callerProgram, std::string_view target,
                         const core::NativeInstallRequestV1& request, const WindowsHelperPolicy& policy) {
  const std::uint32_t processId = RetainedProcessId(caller);
  if (static_cast<std::int64_t>(processId) != request.caller.processId) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerIdMismatch);
  }
  // Process IDs are reused, so the start identity must match too. The value is kept for the
  // comparison after the measurement.
  const std::int64_t startIdentity = CallerStartIdentity(caller);
  if (platform::FormatProcessStartIdentity(startIdentity) != request.caller.processStartIdentity) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerStartChanged);
  }
  if (policy.texts().applicationPackageId != request.packageId ||
      request.packageId != request.caller.packageId) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerBindingRejected);
  }
  const std::string callerExecutable = QueryRetainedCallerExecutablePath(caller);
  const std::string expectedExecutable =
      JoinBelow(target, AuthorizerUtf8ToWide(request.target.executableRelativePath, "target executable"));
  // The cheap checks come first: root reads no byte of a program that is not the target's, nor of one
  // too large to be a program of this product.
  if (core::NormalizeHelperLocatorPath(expectedExecutable) !=
      core::NormalizeHelperLocatorPath(callerExecutable)) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerExecutableRejected);
  }
  platform::OwnedHandle program;
  platform::FileStatus programStatus;
  if (platform::OpenRegularFileNoFollow(callerExecutable, program) != 0 ||
      platform::StatDescriptor(program.get(), programStatus) != 0 ||
      programStatus.size > kMaxExecutableBytes) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerExecutableRejected);
  }
  // Measures the descriptor opened above, whose size has been checked, instead of opening the path
  // a second time.
  const std::optional<RetainedExecutableIdentity> measured =
      callerProgram.identityOf(program.get(), callerExecutable);
  if (!measured) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerExecutableRejected);
  }
  const RetainedExecutableIdentity& identity = *measured;
  // Evaluated before the combined test, so a signer text that is not valid raises its own labelled
  // error even when the program is not trusted.
  const bool signerHolds = SignerRuleHolds(policy, request, identity, true);
  // Measuring takes time, so the path, the start identity and the process ID are checked again
  // afterwards. This ties the measured program to the same path and the same process as at the
  // start.
  if (!identity.authenticodeTrusted || !signerHolds || request.caller.executableSha256 != identity.sha256 ||
      core::NormalizeHelperLocatorPath(expectedExecutable) !=
          core::NormalizeHelperLocatorPath(identity.path) ||
      !ExecutableIdentityMatchesPath(callerExecutable, identity) ||
      CallerStartIdentity(caller) != startIdentity || RetainedProcessId(caller) != processId) {
    ThrowNativeInstallAuthorizationError(install_request_message::kCallerExecutableRejected);
  }
}

// Checks the installed program at the target, not the running caller. A portable policy has no
// root restriction here, since its publisher rule pins the program's digest instead.
void VerifyTargetAuthority(std::string_view target, const core::NativeInstallRequestV1& request,
                           const WindowsHelperPolicy& policy, std::size_t* row) {
  if (!policy.portable() &&
      std::none_of(policy.installRoots().begin(), policy.installRoots().end(),
                   [target](const std::string& root) { return IsSameOrInsidePath(target, root); })) {
    ThrowNativeInstallAuthorizationError(install_request_message::kOutsideInstallRoots);
  }
  // Names are compared exactly: the file system tells "App" from "app".
  if (LastElement(core::NormalizeHelperLocatorPath(std::string(target))) !=
      AuthorizerUtf8ToWide(request.target.targetNameHint, "target name")) {
    ThrowNativeInstallAuthorizationError(install_request_message::kNameHintChanged);
  }
  const std::string relative =
      AuthorizerUtf8ToWide(request.target.executableRelativePath, "target executable");
  ValidateTargetExecutablePath(relative);
  // Written before the program is opened, so the value is still there when one of the checks below
  // raises an error. Failures further up leave it untouched.
  if (row != nullptr) {
    *row = kTargetExecutableIdentityRow;
  }
  const std::string executable = JoinBelow(target, relative);
  const RetainedExecutableIdentity identity = OpenFixedExecutable(executable);
  // With false, the signer the caller reported need not equal the policy's publisher; the
  // publisher of the installed program still must.
  const bool signerHolds = SignerRuleHolds(policy, request, identity, false);
  if (!identity.authenticodeTrusted || !signerHolds || !ExecutableIdentityMatchesPath(executable, identity)) {
    ThrowNativeInstallAuthorizationError(install_request_message::kInstalledExecutableMismatch);
  }
}

void ValidateTargetExecutablePath(std::string_view relativePath) {
  const std::filesystem::path path{std::string(relativePath)};
  // Refuses whatever normalization would change: "bin/./app" becomes "bin/app" and "a/../b"
  // becomes "b", so neither equals its input.
  if (relativePath.empty() || relativePath.front() == '/' || path.has_root_name() ||
      path.lexically_normal().generic_string() != relativePath) {
    ThrowNativeInstallAuthorizationError(install_request_message::kExecutableNotCanonical);
  }
  // Normalization alone is not enough: "../app" and "bin/" are already in normal form and pass the
  // test above. The first is refused here for its ".." element, the second for the empty element
  // after the slash.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relativePath.find('/', start);
    const std::string_view element =
        relativePath.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (element.empty() || element == "." || element == "..") {
      ThrowNativeInstallAuthorizationError(install_request_message::kExecutableEscapes);
    }
    if (slash == std::string_view::npos) {
      return;
    }
    start = slash + 1;
  }
}

void VerifyInstalledIdentityProof(std::string_view target, const core::NativeInstallRequestV1& request,
                                  const WindowsHelperPolicy& policy, int caller, std::size_t* row) {
  // Under a protected policy a matching uninstall record is sufficient and the marker is not read.
  // A portable policy goes straight to the marker.
  if (!policy.portable()) {
    const std::optional<std::string> identity = UninstallIdentityForCaller(target, request.packageId, caller);
    // An entry for another identity proves nothing either way: the marker may still prove the target.
    if (identity && AuthorizerSha256Hex(*identity) == request.target.identityProofSha256) {
      return;
    }
  }
  // Set only when the marker is about to decide, so a proof through the uninstall record leaves it
  // unchanged.
  if (row != nullptr) {
    *row = kTargetMarkerRow;
  }
  const std::string text =
      ReadHelperMetadataFile(JoinBelow(target, kInstallIdentityMarkerName), kInstallIdentityMarkerLimit);
  ValidateInstallIdentityMarker(text, request.packageId);
  if (AuthorizerSha256Hex(text) != request.target.identityProofSha256) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMarkerMismatch);
  }
}

void ValidateInstallIdentityMarker(std::string_view text, std::string_view packageId) {
  const JsonValue value = ParseJson(text);
  const JsonObject& object = AsJsonObject(value);
  const JsonValue* package = FindJsonMember(value, "packageId");
  const JsonValue* schemaVersion = FindJsonMember(value, "schemaVersion");
  // Two members in total with both names found leaves no room for an unknown third one.
  if (object.size() != 2 || package == nullptr || schemaVersion == nullptr) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMarkerMismatch);
  }
  // Only the canonical text counts: the digest of the bytes is the proof the request carries.
  if (AsJsonInteger(*schemaVersion) != 1 || AsJsonString(*package) != packageId ||
      SerializeCanonicalJson(value) != text) {
    ThrowNativeInstallAuthorizationError(install_request_message::kMarkerMismatch);
  }
}

// Collects the values that the installed payload is expected to have. The executable's digest
// comes from the seal entry, so the path in the request only selects the entry and cannot bring a
// digest of its own.
transactions::PayloadIdentity BuildExpectedPayloadIdentity(const core::NativeInstallRequestV1& request,
                                                           const transactions::PayloadSeal& seal,
                                                           std::string_view sealDigest,
                                                           const WindowsHelperPolicy& policy) {
  if (!core::IsLowerHexSha256(sealDigest)) {
    ThrowNativeInstallAuthorizationError(install_request_message::kSealInvalid);
  }
  // "/" is the only separator here, so the requested path is looked up exactly as sent.
  const std::string& relative = request.target.executableRelativePath;
  const auto entry = std::find_if(
      seal.entries.begin(), seal.entries.end(),
      [&relative](const core::StageProvenanceEntry& candidate) { return candidate.path == relative; });
  // A directory, a link or an empty file cannot be the program, so only a file entry with a
  // positive length and a well-formed digest is accepted.
  if (entry == seal.entries.end() || entry->kind != "file" || entry->length <= 0 ||
      !core::IsLowerHexSha256(entry->sha256)) {
    ThrowNativeInstallAuthorizationError(install_request_message::kExecutableNotSealed);
  }
  transactions::PayloadIdentity identity;
  identity.packageId = request.packageId;
  // Follows the same split as the publisher rule above: the reported signer for a portable policy,
  // the policy's own publisher for a protected one.
  identity.authenticodePublisher =
      policy.portable() ? request.caller.signerIdentity : policy.texts().applicationSignerValue;
  identity.packageIdentitySha256 = request.signedDescriptor.canonicalSha256;
  identity.stageProvenanceSha256 = request.stage.provenanceSha256;
  identity.artifactSha256 = request.stage.artifactSha256;
  identity.executableRelativePath = AuthorizerUtf8ToWide(relative, "target executable");
  identity.executableSha256 = entry->sha256;
  identity.payloadSealSha256 = std::string(sealDigest);
  return identity;
}

}  // namespace hoistwarden::trust
