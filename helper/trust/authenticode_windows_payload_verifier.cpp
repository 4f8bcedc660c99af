/*
 * Checks that a payload directory has the expected seal and that its executable is signed by the
 * expected publisher. The verifier seals the tree, finds the executable's entry in the seal, then
 * opens that file and requires signature, digest and file identity to agree. The handles move into
 * retained_ only after every check has passed, so a failed verification leaves the earlier ones in
 * place. When readings_ is set, content measurements and the executable's identity carry over from
 * one verification to the next.
 */
#include "trust/authenticode_windows_payload_verifier.h"

#include <algorithm>
#include <utility>

#include "core/text_validators.h"
#include "platform/clock.h"
#include "platform/path_walk_calls.h"
#include "transactions/file_identity.h"
#include "transactions/payload_seal.h"
#include "transactions/secure_file_primitives.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::trust {
namespace {

std::string SlashSeparated(std::string_view path) {
  if (!core::IsStrictUtf8(path)) {
    throw WindowsRelaunchError(relaunch_message::kInvalidPayloadText);
  }
  std::string slashed(path);
  // Replacing single bytes cannot damage a longer character, since UTF-8 uses no ASCII byte inside
  // one.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

// Windows path handling drops trailing dots and blanks, so a segment such as "app.exe." could name
// the same file as "app.exe".
bool IsSegmentAllowed(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." && !segment.ends_with('.') &&
         !segment.ends_with(' ');
}

}  // namespace

std::string WidenPayloadText(std::string_view utf8) {
  if (utf8.empty() || !core::IsStrictUtf8(utf8)) {
    throw WindowsRelaunchError(relaunch_message::kInvalidPublisherText);
  }
  return std::string(utf8);
}

void ValidatePayloadRelativePath(std::string_view utf8) {
  // A backslash is refused here, so callers convert separators first, as verify does. The explicit
  // length of 3 makes the NUL part of the searched set; a plain literal would stop before it.
  if (utf8.empty() || utf8.front() == '/' || utf8.back() == '/' ||
      utf8.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    throw WindowsRelaunchError(relaunch_message::kPathRejected);
  }
  // For "bin/app.exe" the segments are 0 to 3 and 4 to 11, and start then becomes 12 and ends the
  // loop. In "a//b" the second segment is empty and is refused.
  for (std::size_t start = 0; start <= utf8.size();) {
    const std::size_t end = std::min(utf8.find('/', start), utf8.size());
    if (!IsSegmentAllowed(utf8.substr(start, end - start))) {
      throw WindowsRelaunchError(relaunch_message::kPathRejected);
    }
    start = end + 1;
  }
}

platform::FileHandle OpenPayloadExecutable(const platform::FileHandle& directory, std::string_view name,
                                           std::string_view relativePath) {
  return transactions::OpenRelativeNt(
      directory, std::string(name) + "/" + std::string(relativePath),
      {.access = platform::OpenAccess::read, .kind = platform::OpenKind::nonDirectory});
}

RetainedExecutableIdentity AuthenticodeWindowsPayloadVerifier::executableIdentity(
    const platform::FileHandle& executable, const std::string& finalPath) {
  if (readings_ && readings_->executable &&
      ExecutableContentMatchesHandle(executable.descriptor(), *readings_->executable)) {
    // Moved with its directory, not changed: the verdict and digest of its content still hold.
    RetainedExecutableIdentity identity = *readings_->executable;
    // The kept identity may hold the path from before a move, so the copy takes the current one.
    identity.path = finalPath;
    return identity;
  }
  const std::int64_t captureStart = platform::FileStampClockNanoseconds();
  RetainedExecutableIdentity identity = CaptureExecutableIdentity(executable.descriptor(), finalPath);
  // Kept only when the file's last change came before the capture began, so that a change within the
  // same tick of the file clock still shows, as the seal walk keeps its measurements.
  if (readings_ && identity.changeNanoseconds < captureStart) {
    readings_->executable = identity;
  }
  return identity;
}

transactions::PayloadIdentity AuthenticodeWindowsPayloadVerifier::verify(
    const platform::FileHandle& directory, std::string_view name) {
  // The path is normalized and checked before any file is touched, and the same form is used for
  // the seal lookup and for the open.
  const std::string relativePath = SlashSeparated(expected_.executableRelativePath);
  ValidatePayloadRelativePath(relativePath);
  std::vector<platform::FileHandle> retained;
  const transactions::PayloadSeal seal = transactions::ComputePayloadSealAtPath(
      directory, name, expected_.packageId, expected_.packageIdentitySha256, expected_.artifactSha256,
      retained, readings_ ? &readings_->measured : nullptr);
  if (seal.payloadSealSha256 != expected_.payloadSealSha256) {
    throw WindowsRelaunchError(relaunch_message::kSealMismatch);
  }
  const auto entry = std::find_if(seal.entries.begin(), seal.entries.end(), [&](const auto& candidate) {
    return candidate.path == relativePath && candidate.kind == "file";
  });
  if (entry == seal.entries.end()) {
    throw WindowsRelaunchError(relaunch_message::kExecutableMissing);
  }
  // Opened relative to the directory handle and not by a full path, so it starts from the same
  // directory the seal was computed in.
  platform::FileHandle executable = OpenPayloadExecutable(directory, name, relativePath);
  const transactions::FileIdentity fileIdentity = transactions::QueryFileIdentityRejectingLinks(executable);
  std::string finalPath;
  if (platform::FinalPathOfDescriptor(executable.descriptor(), finalPath) != 0) {
    throw WindowsRelaunchError(relaunch_message::kFinalPathUnavailable);
  }
  // A capture hashes the executable through this handle: its digest is the handle's, taken once.
  const RetainedExecutableIdentity identity = executableIdentity(executable, finalPath);
  const std::string& digest = identity.sha256;
  // Ties the separate readings together: the digest must be the one in the sealed entry, volume
  // and file id must be those queried from this handle, and the handle is compared once more after
  // the capture. A reused identity goes through the same comparisons as a fresh one.
  if (!identity.authenticodeTrusted ||
      identity.signerName != WidenPayloadText(expected_.authenticodePublisher) || digest != entry->sha256 ||
      identity.volumeSerialNumber != fileIdentity.volumeSerial || identity.fileId != fileIdentity.fileId ||
      !ExecutableIdentityMatchesHandle(executable.descriptor(), identity)) {
    throw WindowsRelaunchError(relaunch_message::kAuthenticodeIdentityMismatch);
  }
  transactions::PayloadIdentity observed = expected_;
  // The seal was already found equal above, so what this comparison adds is the executable's
  // digest against the expected one.
  observed.executableSha256 = digest;
  observed.payloadSealSha256 = seal.payloadSealSha256;
  if (observed != expected_) {
    throw WindowsRelaunchError(relaunch_message::kPackageIdentityMismatch);
  }
  retained.push_back(std::move(executable));
  // The new handles are all open before this assignment lets go of those from an earlier
  // verification.
  retained_ = std::move(retained);
  return observed;
}

}  // namespace hoistwarden::trust
