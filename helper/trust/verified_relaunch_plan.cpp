/*
 * Carries a relaunch from an installed directory to a launched process in a fixed order: verify
 * the payload, open its executable, prove the file at its final path separately, then launch. The
 * executable's descriptor is held from its opening through the launch and the proof is tied back
 * to it, so the launcher receives the file that was checked. A failed check throws before the
 * launch is reached.
 */
#include "trust/verified_relaunch_plan.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "core/helper_event.h"
#include "platform/owned_handle.h"
#include "platform/path_walk_calls.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::trust {
namespace {

constexpr std::size_t kRelaunchAttemptRow = 16;

}  // namespace

platform::FileHandle OpenApplicationParent(const std::string& path) {
  // The choice of message below depends on errno from this open, so no call that could overwrite
  // it may come in between.
  platform::OwnedHandle parent(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parent.valid()) {
    // A file or a link where the folder should be is refused as such, not as absent.
    throw WindowsRelaunchError(errno == ENOTDIR || errno == ELOOP ? relaunch_message::kParentNotAuthoritative
                                                                  : relaunch_message::kParentUnavailable);
  }
  return platform::FileHandle(std::move(parent));
}

void VerifiedRelaunchPlan::VerifyRelaunchExecutable(const std::string& installedDirectory) {
  std::filesystem::path installed = std::filesystem::absolute(installedDirectory).lexically_normal();
  // A trailing slash leaves no file name: "/opt/app/" is cut to "/opt/app" here, which then splits
  // into the parent "/opt" and the leaf "app".
  if (!installed.has_filename()) {
    installed = installed.parent_path();
  }
  const platform::FileHandle parent = OpenApplicationParent(installed.parent_path().string());
  const std::string leaf = installed.filename().string();
  if (verifier_.verify(parent, leaf) != expected_) {
    throw WindowsRelaunchError(relaunch_message::kActivatedIdentityMismatch);
  }
  std::string relativePath = expected_.executableRelativePath;
  // POSIX treats a backslash as an ordinary character, so "bin\app.exe" has to become
  // "bin/app.exe" to name a file in a subfolder.
  std::replace(relativePath.begin(), relativePath.end(), '\\', '/');
  platform::FileHandle executable;
  std::string finalPath;
  try {
    executable = OpenPayloadExecutable(parent, leaf, relativePath);
  } catch (const std::runtime_error&) {
    throw WindowsRelaunchError(relaunch_message::kVerifiedFinalPathUnavailable);
  }
  if (platform::FinalPathOfDescriptor(executable.descriptor(), finalPath) != 0) {
    throw WindowsRelaunchError(relaunch_message::kVerifiedFinalPathUnavailable);
  }
  // The file at the final path, proven on its own, must be the very file whose descriptor is run.
  const RetainedExecutableIdentity proven = OpenFixedExecutable(finalPath);
  // OpenFixedExecutable returns with its descriptors closed, so the proof is confirmed again,
  // against a fresh open of the path and against the descriptor that will run. Without the last
  // test the proof could describe another file than the one launched.
  if (!proven.authenticodeTrusted || proven.signerName != WidenPayloadText(expected_.authenticodePublisher) ||
      proven.sha256 != expected_.executableSha256 || !ExecutableIdentityMatchesPath(finalPath, proven) ||
      !ExecutableIdentityMatchesHandle(executable.descriptor(), proven)) {
    throw WindowsRelaunchError(relaunch_message::kProofMismatch);
  }
  // Reported before the launch, so the event marks an attempt and says nothing of its success.
  core::ReportHelperEvent(kRelaunchAttemptRow);
  launcher_.launch(finalPath, executable.descriptor());
}

}  // namespace hoistwarden::trust
