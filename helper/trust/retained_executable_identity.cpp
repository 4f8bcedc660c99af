/*
 * Ties the verdict about an executable to one particular file, so that later code can ask whether
 * it still has that file. Capture checks the path, measures the content and verifies the signature
 * through one descriptor, then runs the match test on its own result. The match tests build on
 * each other: the one by path opens the file and calls the one by handle, which adds a final path
 * comparison to the content test.
 */
#include "trust/retained_executable_identity.h"

#include "platform/executable_file_calls.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/test_build_hooks.h"
#include "trust/authenticode_verifier.h"
#include "trust/measured_executable_content.h"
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

// The initializers are positional: their order has to follow the members of
// MeasuredExecutableContent.
MeasuredExecutableContent MeasurementOf(const RetainedExecutableIdentity& identity) {
  return {identity.volumeSerialNumber, identity.fileId, identity.size, identity.changeNanoseconds,
          identity.sha256};
}

}  // namespace

RetainedExecutableIdentity OpenFixedExecutable(const std::string& path) {
  platform::OwnedHandle first;
  if (platform::OpenRegularFileNoFollow(path, first) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kCannotOpen);
  }
  RetainedExecutableIdentity identity = CaptureExecutableIdentity(first.get(), path);
  platform::RunTestBuildHook(platform::TestBuildHookPoint::betweenFixedExecutableOpens, path);
  // The first descriptor stays open across this second open: it keeps the inode in use, so a
  // replacement file cannot be given the same inode number and pass as the original.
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
  // Compared before measuring, so a wrong path is refused without the cost of hashing.
  if (NormalizeTrustPath(finalPath) != NormalizeTrustPath(path)) {
    throw WindowsHelperTrustError(helper_trust_message::kPathMismatch);
  }
  // The signature check reads the whole file: a trusted file's digest is taken in that one reading.
  AuthenticodeVerdict verdict;
  // The lambda fills `verdict` by reference during the measurement, so the verdict must not be
  // read before this call returns.
  MeasuredExecutableContent measured = MeasureExecutableContent(descriptor, [&] {
    verdict = VerifyAuthenticodeSigner(descriptor, finalPath);
    return verdict.fileSha256;
  });
  platform::RunTestBuildHook(platform::TestBuildHookPoint::afterExecutableContentHashed, finalPath);
  RetainedExecutableIdentity identity;
  identity.authenticodeTrusted = verdict.trusted;
  identity.signerName = std::move(verdict.signerName);
  identity.signerCertificateSha256 = std::move(verdict.signerCertificateSha256);
  identity.sha256 = std::move(measured.sha256);
  identity.protectedLocation = IsProtectedInstallLocation(finalPath);
  identity.path = finalPath;
  identity.volumeSerialNumber = measured.volume;
  identity.fileId = measured.fileId;
  identity.size = measured.size;
  identity.changeNanoseconds = measured.changeNanoseconds;
  // The signature was read after the digest: both describe the same content only if nothing moved.
  if (!ExecutableIdentityMatchesHandle(descriptor, identity)) {
    throw WindowsHelperTrustError(helper_trust_message::kReplaced);
  }
  return identity;
}

bool ExecutableIdentityMatchesHandle(int descriptor, const RetainedExecutableIdentity& identity) noexcept {
  if (descriptor < 0) {
    return false;
  }
  // FinalPathOfHandle throws, and an exception leaving a noexcept function would end the process.
  // The content test stands first, so the path is looked up just for a file whose content still
  // matches.
  try {
    return ExecutableContentMatchesHandle(descriptor, identity) &&
           NormalizeTrustPath(FinalPathOfHandle(descriptor)) == NormalizeTrustPath(identity.path);
  } catch (const std::exception&) {
    return false;  // a file whose path cannot be read is not the captured one
  }
}

bool ExecutableContentMatchesHandle(int descriptor, const RetainedExecutableIdentity& identity) noexcept {
  return descriptor >= 0 && StillMeasuredContent(descriptor, MeasurementOf(identity));
}

bool ExecutableIdentityMatchesPath(const std::string& path,
                                   const RetainedExecutableIdentity& identity) noexcept {
  // `path` serves just to open the file; what gets compared is the final path of the opened file
  // with identity.path, not this text.
  platform::OwnedHandle opened;
  if (platform::OpenRegularFileNoFollow(path, opened) != 0) {
    return false;
  }
  return ExecutableIdentityMatchesHandle(opened.get(), identity);
}

}  // namespace hoistwarden::trust
