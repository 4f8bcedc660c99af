/*
 * Gives the current user a stable copy of the helper and its policy, from which recovery can later
 * run. The preparation call first proves the caller and the source files, then computes the
 * endpoint, and then either confirms that the process already runs from the stable copy or writes
 * the two files. Each writer fills a file only when it has just created it and checks it in both
 * cases, so the same path serves a first run and a repeated one. A host directory that existed
 * before and fails these checks is rebuilt once. The failure scope's phase must advance along with
 * these stages, because it decides how an exception is reported.
 */
#include "recovery/portable_recovery/stable_copy_preparation.h"

#include <array>
#include <exception>
#include <filesystem>
#include <string>

#include "core/failure_event_scope.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "recovery/persistent_records/portable_transaction_store.h"
#include "recovery/portable_endpoint/portable_endpoint_directories.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/portable_recovery_process.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "transactions/exact_user_security.h"
#include "transactions/file_identity.h"
#include "transactions/portable_local_app_data.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "trust/helper_policy_services.h"
#include "trust/helper_trust.h"

namespace hoistwarden::recovery {
namespace {

using Scope = core::PortableRecoveryFailureScope;

constexpr std::size_t kCopyChunkBytes = 65536;
constexpr std::string_view kSetAsideInfix = ".incomplete-";

std::string CopyParentOf(std::string_view path) {
  return std::filesystem::path(std::string(path)).parent_path().string();
}

std::string CopyFileNameOf(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

// The running helper is the stable copy: what its own proof derives must be what this session loaded.
PortableRecoveryEndpoint ConfirmRunningStableCopy(const trust::WindowsHelperPolicy& policy,
                                                  const trust::RetainedExecutableIdentity& helperIdentity,
                                                  const PortableRecoveryEndpoint& expected) {
  // The process derives policy, endpoint and helper identity anew, independently of the values the
  // session passed in. The comparisons below are meaningful only because of that.
  const ValidatedPortableRecoveryProcess proven = ValidatePortableRecoveryProcess();
  const PortableRecoveryEndpoint& found = proven.endpoint;
  const trust::RetainedExecutableIdentity& helper = proven.helperIdentity;
  const bool samePolicy =
      SameWindowsHelperPolicy(policy, proven.policy) &&
      ComputePortableIndexBindingSha256(policy) == ComputePortableIndexBindingSha256(proven.policy);
  const bool sameEndpoint =
      found.version == expected.version && found.policyId == expected.policyId &&
      found.applicationPackageId == expected.applicationPackageId && found.userSid == expected.userSid &&
      found.endpointSha256 == expected.endpointSha256 && found.helperSha256 == expected.helperSha256 &&
      found.policySha256 == expected.policySha256 &&
      SameComparablePath(found.localAppDataPath, expected.localAppDataPath) &&
      SameComparablePath(found.hostDirectory, expected.hostDirectory) &&
      SameComparablePath(found.helperPath, expected.helperPath) &&
      SameComparablePath(found.policyPath, expected.policyPath);
  // Volume and file ID are compared besides the hash: a second file with the same bytes is not
  // accepted as the running helper.
  const bool sameHelper = helper.authenticodeTrusted && helper.signerName == helperIdentity.signerName &&
                          helper.sha256 == helperIdentity.sha256 &&
                          helper.protectedLocation == helperIdentity.protectedLocation &&
                          helper.volumeSerialNumber == helperIdentity.volumeSerialNumber &&
                          helper.fileId == helperIdentity.fileId &&
                          SameComparablePath(helper.path, helperIdentity.path);
  if (!samePolicy || !sameEndpoint || !sameHelper) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableSourceBindingChanged);
  }
  // Returns the endpoint from the proof, not `expected`. Their paths were compared in comparable
  // form, so the spelling may differ.
  return found;
}

// Can be run again on a complete directory, where both writers merely check what they find. If the
// helper step throws, the policy written before it stays in place.
void WriteBothCopies(const platform::FileHandle& host, const PortableRecoveryEndpoint& endpoint,
                     const PortableProcessIdentity& user, const trust::WindowsHelperPolicy& policy,
                     std::string_view policyText, const platform::FileHandle& sourceHelper,
                     const trust::RetainedExecutableIdentity& helperIdentity) {
  WriteStablePolicyCopy(host, user.userSid, user.userSidText, policyText);
  WriteStableHelperCopy(host, endpoint, user.userSid, user.userSidText, policy, sourceHelper, helperIdentity);
}

// Moves the host directory that could not be confirmed aside within its binding directory, builds it
// again and removes what was set aside. A failure leaves the set-aside directory where it is.
void RebuildHostDirectory(EndpointDirectories& directories, const PortableRecoveryEndpoint& endpoint,
                          const PortableProcessIdentity& user, const trust::WindowsHelperPolicy& policy,
                          std::string_view policyText, const platform::FileHandle& sourceHelper,
                          const trust::RetainedExecutableIdentity& helperIdentity) {
  // The identity is taken before the rename, so that the final removal can be held to this very
  // directory and not just to a name.
  const transactions::FileIdentity setAsideIdentity =
      transactions::QueryFileIdentityRejectingLinks(directories.host);
  // The token keeps the name apart from a directory that an earlier failed rebuild left behind.
  const std::string setAsideName =
      std::string(directories.host.name()) + std::string(kSetAsideInfix) + trust::GenerateSecureReadyToken();
  transactions::RenameRelativeByHandle(directories.host, directories.binding, setAsideName, false,
                                       platform::SystemEntryRenamer(), platform::SystemClock());
  // Makes the rename durable before a new directory takes over the old name.
  transactions::FlushHandle(directories.binding);
  // The handle still refers to the renamed directory. Writing through it would put the new copies
  // into the tree that is about to be removed, so it is dropped and the original name is opened
  // again.
  directories.host.reset();
  directories.host =
      OpenOrCreateEndpointDirectory(directories.binding, PortableRecoveryUtf8ToWide(endpoint.helperSha256),
                                    user.userSid, user.userSidText, true);
  WriteBothCopies(directories.host, endpoint, user, policy, policyText, sourceHelper, helperIdentity);
  // Reached only after both new copies have been confirmed. A failure here still propagates,
  // although the rebuilt directory is complete; a later call finds that directory and confirms it.
  transactions::RemoveBackupTreeChecked(directories.binding, setAsideName, setAsideIdentity,
                                        {.clock = platform::SystemClock()});
}

}  // namespace

PortableRecoveryEndpoint PreparePortableRecoveryEndpoint(
    const trust::WindowsHelperPolicy& policy, const trust::RetainedExecutableIdentity& helperIdentity,
    const platform::FileHandle& helperHandle, const platform::FileHandle& policyHandle, int callerPidfd) {
  // Lives for the whole call, so an exception from any step is reported under the phase last set.
  // Moving a check across one of the `scope.phase` assignments changes the event it produces.
  Scope scope;
  const PortableProcessIdentity self = QueryCurrentProcessIdentity();
  const std::optional<std::string> callerSidText = platform::SidToText(QueryProcessUserSid(callerPidfd));
  if (!callerSidText) {
    ThrowPortableRecoveryHostError(portable_host_message::kSidConversionFailed);
  }
  RequireExactNonElevatedUser(*callerSidText, self.userSidText, self.elevated, self.localSystem);
  // The user is compared by SID text. A policy that is not portable is refused with the same
  // message as a caller who is another user.
  if (!policy.portable() || *callerSidText != self.userSidText) {
    ThrowPortableRecoveryHostError(portable_run_message::kCallerIsAnotherUser);
  }
  scope.phase = Scope::kSourcePhase;

  trust::VerifyHelperTrust(helperIdentity, policy, false);
  // The handle must be valid before its path, identity and content are queried below.
  if (!helperHandle.valid()) {
    ThrowPortableRecoveryHostError(portable_run_message::kSourceHelperUnavailable);
  }
  const std::string helperPath = LexicalFinalPath(helperHandle);
  // Ties the borrowed handle to the identity retained for the helper by file identity, content
  // hash and path together, since this handle is the source of the copy.
  RequireRetainedHelperHandle(helperIdentity, transactions::QueryFileIdentityRejectingLinks(helperHandle),
                              Sha256FileHex(helperHandle), helperPath);
  std::string policyPath;
  const std::string policyText = ReadPortablePolicyFromHandle(policyHandle, &policyPath);
  // Both files must lie in one directory and the policy must have its fixed name. With the helper
  // at "/opt/x/hoistwarden", a policy in "/opt/y" is refused even if its content is right.
  if (!SameComparablePath(CopyParentOf(helperPath), CopyParentOf(policyPath)) ||
      CopyFileNameOf(policyPath) != kPortableRecoveryPolicyName) {
    ThrowPortableRecoveryHostError(portable_run_message::kSourcePolicyNotAdjacent);
  }
  // The bytes to be copied are parsed again and compared with the policy the session uses, so the
  // stable copy cannot carry a policy other than the one in force.
  if (!SameWindowsHelperPolicy(LoadStableRecoveryPolicy(policyText, helperIdentity.sha256), policy)) {
    ThrowPortableRecoveryHostError(portable_run_message::kSourcePolicyBindingChanged);
  }
  scope.phase = Scope::kStoragePhase;

  std::string localAppDataPath;
  const platform::FileHandle localAppData =
      transactions::ResolvePortableLocalAppData(platform::SystemKnownFolders(), &localAppDataPath);
  const PortableRecoveryEndpoint endpoint = BuildPortableRecoveryEndpoint(
      localAppDataPath, policy, helperIdentity.sha256, trust::Sha256Hex(policyText), self.userSidText);
  // Decided before any endpoint directory is opened. Class 2 is refused as an overlap; class 1
  // means the source files already are the stable copy, so they are confirmed and nothing is
  // written; other values go on to copying.
  switch (endpoint.classifySource(helperPath, policyPath)) {
    case 2:
      ThrowPortableRecoveryHostError(portable_run_message::kStableHostOverlapsApplication);
    case 1:
      scope.phase = Scope::kArtifactPhase;
      return ConfirmRunningStableCopy(policy, helperIdentity, endpoint);
    default:
      break;
  }

  // Tells whether the host directory was there before this call, which decides below if a failed
  // check is worth a rebuild.
  bool leafExisted = false;
  EndpointDirectories directories = OpenPortableEndpointDirectories(localAppData, endpoint, self.userSid,
                                                                    self.userSidText, true, leafExisted);
  if (!directories.host.valid()) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableEndpointUnavailable);
  }
  scope.phase = Scope::kArtifactPhase;
  try {
    WriteBothCopies(directories.host, endpoint, self, policy, policyText, helperHandle, helperIdentity);
  } catch (const std::exception&) {
    // In a directory created by this call a rebuild would only repeat the same steps, so the error
    // goes up. An older directory may hold the remains of an interrupted run: a half-written
    // helper is found as existing, is not filled again, and fails its hash check each time until
    // the directory is replaced. A second failure, inside the rebuild, propagates.
    if (!leafExisted) {
      throw;
    }
    RebuildHostDirectory(directories, endpoint, self, policy, policyText, helperHandle, helperIdentity);
  }
  // Reads through the endpoint's path instead of the directory handle, proving that the path
  // handed to the caller leads to the expected bytes, after a rebuild as well.
  const std::string stablePolicy = ReadPortablePolicyFromPath(endpoint.policyPath);
  if (stablePolicy != policyText || trust::Sha256Hex(stablePolicy) != endpoint.policySha256) {
    ThrowPortableRecoveryHostError(portable_run_message::kStablePolicyDigestChanged);
  }
  return endpoint;
}

void WriteStablePolicyCopy(const platform::FileHandle& hostDirectory, const platform::Sid& userSid,
                           std::string_view userSidText, std::string_view policyText) {
  const EndpointFileResult file = OpenOrCreateEndpointFile(
      hostDirectory, kPortableRecoveryPolicyName, platform::OpenAccess::readWrite, userSid, userSidText);
  // An existing file skips the writing but not the audit and read-back below.
  if (file.created) {
    if (platform::TruncateFile(file.handle.descriptor(), 0) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kDestinationInitializationFailed);
    }
    if (platform::WriteAllAt(file.handle.descriptor(), 0, policyText) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kDestinationWriteFailed);
    }
    // The content is synced before the directory, so that the entry is not made durable ahead of
    // the bytes it names.
    if (platform::SyncDescriptor(file.handle.descriptor()) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kDestinationFlushFailed);
    }
    transactions::FlushHandle(hostDirectory);
  }
  transactions::AuditExactUserSecurity(file.handle, userSid, false);
  // The read is bounded, so an oversized existing file is not loaded whole. A file cut short by an
  // interrupted write differs from `policyText` and is refused here, which lets the caller replace
  // the directory.
  if (ReadBoundedPortableFile(file.handle, kPortablePolicyLimit) != policyText) {
    ThrowPortableRecoveryHostError(portable_run_message::kStablePolicyReadbackChanged);
  }
}

void WriteStableHelperCopy(const platform::FileHandle& hostDirectory,
                           const PortableRecoveryEndpoint& endpoint, const platform::Sid& userSid,
                           std::string_view userSidText, const trust::WindowsHelperPolicy& policy,
                           const platform::FileHandle& sourceHelper,
                           const trust::RetainedExecutableIdentity& helperIdentity) {
  {
    // Closed before the copy is opened as an executable: a file open for writing cannot be started.
    const EndpointFileResult file = OpenOrCreateEndpointFile(
        hostDirectory, kPortableRecoveryHelperName, platform::OpenAccess::readWrite, userSid, userSidText);
    if (file.created) {
      CopyHelperContent(file.handle, sourceHelper, helperIdentity);
      // The content was synced at the end of the copy; this makes the new directory entry durable
      // too.
      transactions::FlushHandle(hostDirectory);
    }
    transactions::AuditExactUserSecurity(file.handle, userSid, false);
  }
  // Opened anew by path, the way it would be started. The checks below then cover the file found
  // there, whether it was copied now or by an earlier run.
  const trust::RetainedExecutableIdentity copy = trust::OpenFixedExecutable(endpoint.helperPath);
  trust::VerifyHelperTrust(copy, policy, false);
  // The hash proves the content, the path comparison proves where it was opened, and the last
  // check proves that the path still leads to the opened file.
  if (copy.sha256 != endpoint.helperSha256 || !SameComparablePath(copy.path, endpoint.helperPath) ||
      !trust::ExecutableIdentityMatchesPath(endpoint.helperPath, copy)) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableHelperReadbackChanged);
  }
}

void CopyHelperContent(const platform::FileHandle& destination, const platform::FileHandle& sourceHelper,
                       const trust::RetainedExecutableIdentity& helperIdentity) {
  if (!sourceHelper.valid()) {
    ThrowPortableRecoveryHostError(portable_run_message::kSourceHelperUnavailable);
  }
  // Comes before the truncation, so a source that is no longer the retained helper is refused
  // while the destination is untouched.
  RequireRetainedSourceHelper(sourceHelper, helperIdentity);
  if (platform::TruncateFile(destination.descriptor(), 0) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kHelperCopyInitializationFailed);
  }
  std::array<char, kCopyChunkBytes> chunk{};
  // Advances by the bytes actually read, so a short read leaves no gap. A source of 150000 bytes
  // read in full chunks gives 65536, 65536 and 18928 bytes at offsets 0, 65536 and 131072; the
  // read at 150000 returns zero and ends the loop.
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t count = 0;
    if (platform::ReadAt(sourceHelper.descriptor(), offset, chunk.data(), chunk.size(), count) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kHelperSourceReadFailed);
    }
    if (count == 0) {
      break;
    }
    if (platform::WriteAllAt(destination.descriptor(), offset, std::string_view(chunk.data(), count)) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kHelperCopyFailed);
    }
    offset += count;
  }
  if (platform::SyncDescriptor(destination.descriptor()) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kHelperCopyNotStable);
  }
  // The first check hashed the file before the loop read it again piece by piece. Repeating it
  // catches a source that changed in between, whose mixed content would otherwise pass as copied.
  RequireRetainedSourceHelper(sourceHelper, helperIdentity);
}

// Queries identity, hash and path from the handle on each call and caches nothing. The whole file
// is read every time, so one copy reads the source three times.
void RequireRetainedSourceHelper(const platform::FileHandle& sourceHelper,
                                 const trust::RetainedExecutableIdentity& helperIdentity) {
  RequireRetainedHelperHandle(helperIdentity, transactions::QueryFileIdentityRejectingLinks(sourceHelper),
                              Sha256FileHex(sourceHelper), LexicalFinalPath(sourceHelper));
}

}  // namespace hoistwarden::recovery
