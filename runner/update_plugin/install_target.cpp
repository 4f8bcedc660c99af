/*
 * Decides how an installation may be replaced and identifies which installation it is.
 * ChooseInstallMode looks at the ownership and write access of folders. The mode then steers
 * ReadInstallIdentityProof, which hashes the identity marker of the root or, for a same-user
 * install without one, that of the stage. File system failures in both are reported as
 * kInstallRootRejected.
 */
#include "update_plugin/install_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "platform/owned_handle.h"
#include "system/bounded_file.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

[[noreturn]] void RejectInstallRoot(const std::string& message) {
  throw PlatformFailure(verna_lift_error_code::kInstallRootRejected, message);
}

bool IsUsersWritableDirectory(const std::filesystem::path& path, uid_t user) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    RejectInstallRoot("The install folder " + path.string() + " cannot be examined: " + std::strerror(errno));
  }
  // Ownership alone is not enough: an owned folder with mode 0555 fails the access check for an
  // ordinary user. AT_EACCESS tests the effective user, in line with the uid the caller passes,
  // where the default would test the real one.
  return S_ISDIR(status.st_mode) && status.st_uid == user &&
         ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string_view TargetClassOf(InstallMode mode) {
  return mode == InstallMode::kSameUser ? "sameUserWritable" : "applicationDirectory";
}

InstallMode ChooseInstallMode(const std::string& installRoot, uid_t effectiveUid) {
  // Has to come first, because root would pass the checks below on folders it owns.
  if (effectiveUid == 0) return InstallMode::kProtected;
  const std::filesystem::path root = std::filesystem::path(installRoot).lexically_normal();
  const bool sameUser = IsUsersWritableDirectory(root, effectiveUid) &&
                        IsUsersWritableDirectory(root.parent_path(), effectiveUid);
  return sameUser ? InstallMode::kSameUser : InstallMode::kProtected;
}

std::string ReadInstallIdentityProof(const std::string& installRoot, int stageFolder, InstallMode mode) {
  const OwnedHandle root(::open(installRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid())
    RejectInstallRoot("The install root cannot be opened: " + std::string(std::strerror(errno)));
  const std::string name(kInstallIdentityMarkerName);
  int folder = root.get();
  // The stage stands in only when the root has no marker; an existing one is used even if the
  // stage's differs. A protected install keeps reading the root, whatever the stage holds.
  if (mode == InstallMode::kSameUser &&
      !EntryExistsAt(root.get(), name, verna_lift_error_code::kInstallRootRejected,
                     "The install identity marker")) {
    // Borrowed from the caller and not closed here, unlike `root`.
    folder = stageFolder;
  }
  return RunnerSha256Hex(ReadBoundedFileAt(folder, name, kMaxInstallIdentityMarkerBytes,
                                           verna_lift_error_code::kInstallRootRejected,
                                           "The install identity marker"));
}

}  // namespace glowmere::runner
