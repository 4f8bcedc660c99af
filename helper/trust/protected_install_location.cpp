/*
 * Decides whether a path lies where only root can change it, in two halves: a comparison of the
 * path's text with the install roots, then an ownership audit on the file system from the
 * containing directory upwards. Each failure ends in false, so callers cannot tell an error from a
 * refusal.
 */
#include "trust/protected_install_location.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "platform/system_roots.h"
#include "trust/trust_path.h"

namespace hoistwarden::trust {
namespace {

// The part of a normalized absolute path before its last run of slashes.
std::string ContainingDirectory(const std::string& path) {
  // For "/opt/app//tool" the last slash is at 9 and the last other character before it at 7, which
  // gives "/opt/app". For "/tool" nothing precedes the slash, so the result is "/".
  const std::size_t lastSlash = path.find_last_of('/');
  const std::size_t end = path.find_last_not_of('/', lastSlash);
  return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

}  // namespace

bool IsProtectedInstallLocation(std::string_view finalPath) {
  const std::string path = NormalizeTrustPath(finalPath);
  std::vector<std::string> roots;
  try {
    roots = platform::CurrentSystemRoots().protectedInstallRoots;
  } catch (const std::runtime_error&) {
    return false;  // a test build's refused test root: no location is protected
  }
  if (path.empty() || path.front() != '/' || std::ranges::none_of(roots, [&](const std::string& root) {
        return IsStrictlyInsideRoot(path, root);
      })) {
    return false;
  }
  return IsInRootControlledFolder(path);
}

bool IsInRootControlledFolder(std::string_view finalPath) {
  const std::string path = NormalizeTrustPath(finalPath);
  if (path.empty() || path.front() != '/') {
    return false;
  }
  platform::OwnedHandle directory;
  if (platform::OpenDirectoryWithoutLinks(ContainingDirectory(path), directory) != 0) {
    return false;
  }
  // The audit starts from the open descriptor, not from the path, so it judges the directory that
  // was actually reached.
  return platform::AuditOwnerControlledChain(directory.get(), 0, platform::RootGroupWrite::allowed)
      .ownerControlled;
}

}  // namespace hoistwarden::trust
