/*
 * Opens a program file and checks its ownership on open descriptors: the directory first, then the
 * file relative to it. The audits read those same objects, so renaming something along the path
 * later cannot swap what was checked. `program` is set only after the last step has succeeded.
 */
#include "platform/owner_controlled_program.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file_system_calls.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"

namespace hoistwarden::platform {

int OpenOwnerControlledProgram(const std::string& path, std::uint32_t owner, OwnedHandle& program) {
  const std::size_t slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string::npos || slash + 1 == path.size()) {
    return EINVAL;
  }
  OwnedHandle directory;
  // "/opt/tool" splits into "/opt" and "tool". For "/tool" the part before the slash is empty,
  // which the open would refuse with EINVAL, so "/" is passed.
  if (const int error = OpenDirectoryWithoutLinks(slash == 0 ? "/" : path.substr(0, slash), directory)) {
    return error;
  }
  OwnedHandle file;
  if (const int error = OpenBeneath(directory.get(), path.substr(slash + 1), OpenAccess::read,
                                    OpenKind::nonDirectory, false, 0, file)) {
    return error;
  }
  AuditedSecurity security;
  if (const int error = ReadAuditedSecurity(file.get(), security)) {
    return error;
  }
  FileStatus status;
  if (const int error = StatDescriptor(file.get(), status)) {
    return error;
  }
  if (!S_ISREG(status.mode) || !OnlyTrustedMayWrite(security, owner)) {
    return EPERM;
  }
  const OwnershipAudit audit = AuditOwnerControlledChain(directory.get(), owner);
  if (audit.error != 0) {
    return audit.error;
  }
  if (!audit.ownerControlled) {
    return EPERM;
  }
  if (const int error = ClearNonBlocking(file.get())) {
    return error;
  }
  program = std::move(file);
  return 0;
}

}  // namespace hoistwarden::platform
