#include "trust/retained_executable_identity.h"

#include "core/sha256_hasher.h"
#include "platform/executable_file_calls.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/test_build_hooks.h"
#include "trust/authenticode_verifier.h"
#include "trust/protected_install_location.h"
#include "trust/trust_path.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {
namespace {

std::string FinalPathOfHandle(int descriptor) {
  std::string path;
  if (platform::FinalPathOfDescriptor(descriptor, path) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kFinalPathFailed);
  }
  return path;
}

struct VolumeAndFileId {
  std::uint64_t volume = 0;
  transactions::FileId fileId{};
};

VolumeAndFileId QueryFileId(int descriptor) {
  platform::FileStatus status;
  platform::FileSystemInfo fileSystem;
  if (platform::StatDescriptor(descriptor, status) != 0 ||
      platform::QueryFileSystem(descriptor, fileSystem) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kFileIdQueryFailed);
  }
  return {fileSystem.id, transactions::FileIdentityFromStatus(status, fileSystem.id).fileId};
}

std::string Sha256FileHex(int descriptor) {
  // A duplicate shares the file offset that hashing moves; the caller keeps its descriptor.
  platform::OwnedHandle duplicate;
  if (platform::DuplicateDescriptor(descriptor, duplicate) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kSha256Failed);
  }
  return core::Sha256FileHex<WindowsHelperTrustError>(
      duplicate, core::Sha256FailureMessages::Uniform(helper_trust_message::kSha256Failed));
}

}  // namespace

RetainedExecutableIdentity OpenFixedExecutable(const std::string& path) {
  platform::OwnedHandle first;
  if (platform::OpenRegularFileNoFollow(path, first) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kCannotOpen);
  }
  RetainedExecutableIdentity identity = CaptureExecutableIdentity(first.get(), path);
  platform::RunTestBuildHook(platform::TestBuildHookPoint::betweenFixedExecutableOpens, path);
  platform::OwnedHandle second;
  if (platform::OpenRegularFileNoFollow(path, second) != 0 ||
      !ExecutableIdentityMatchesHandle(second.get(), identity)) {
    throw WindowsHelperTrustError(helper_trust_message::kReplaced);
  }
  second.reset();
  first.reset();
  return identity;
}

RetainedExecutableIdentity CaptureExecutableIdentity(int descriptor, std::string_view path) {
  if (descriptor < 0) {
    throw WindowsHelperTrustError(helper_trust_message::kInvalidHandle);
  }
  const std::string finalPath = FinalPathOfHandle(descriptor);
  if (NormalizeTrustPath(finalPath) != NormalizeTrustPath(path)) {
    throw WindowsHelperTrustError(helper_trust_message::kPathMismatch);
  }
  const VolumeAndFileId id = QueryFileId(descriptor);
  RetainedExecutableIdentity identity;
  identity.sha256 = Sha256FileHex(descriptor);
  AuthenticodeVerdict verdict = VerifyAuthenticodeSigner(descriptor, finalPath);
  identity.authenticodeTrusted = verdict.trusted;
  identity.signerName = std::move(verdict.signerName);
  identity.signerCertificateSha256 = std::move(verdict.signerCertificateSha256);
  identity.protectedLocation = IsProtectedInstallLocation(finalPath);
  identity.path = finalPath;
  identity.volumeSerialNumber = id.volume;
  identity.fileId = id.fileId;
  if (!ExecutableIdentityMatchesHandle(descriptor, identity)) {
    throw WindowsHelperTrustError(helper_trust_message::kReplaced);
  }
  return identity;
}

bool ExecutableIdentityMatchesHandle(int descriptor, const RetainedExecutableIdentity& identity) noexcept {
  if (descriptor < 0) {
    return false;
  }
  try {
    const VolumeAndFileId id = QueryFileId(descriptor);
    return id.volume == identity.volumeSerialNumber && id.fileId == identity.fileId &&
           Sha256FileHex(descriptor) == identity.sha256 &&
           NormalizeTrustPath(FinalPathOfHandle(descriptor)) == NormalizeTrustPath(identity.path);
  } catch (const std::exception&) {
    return false;  // a file that cannot be measured is not the captured one
  }
}

bool ExecutableIdentityMatchesPath(const std::string& path,
                                   const RetainedExecutableIdentity& identity) noexcept {
  platform::OwnedHandle opened;
  if (platform::OpenRegularFileNoFollow(path, opened) != 0) {
    return false;
  }
  return ExecutableIdentityMatchesHandle(opened.get(), identity);
}

}  // namespace hoistwarden::trust
