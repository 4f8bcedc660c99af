/*
 * Moves owner, group and mode between an open object and the in-memory security values. Reading
 * feeds DeriveSecurityDescriptor, applying writes back; a failed read leaves the caller's output
 * untouched, because it is assigned last.
 */
#include "platform/file_security.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

constexpr char kAccessAclAttribute[] = "system.posix_acl_access";
// Drops the file type and keeps permission, set-id and sticky bits: 0102755 becomes 02755.
constexpr std::uint32_t kModeBits = 07777;

}  // namespace

int ReadPosixSecurity(int descriptor, PosixSecurity& security) noexcept {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return LastError();
  }
  bool accessAcl = true;
  // Size 0 asks only for the attribute's length, so presence is learned without copying the ACL.
  if (::fgetxattr(descriptor, kAccessAclAttribute, nullptr, 0) < 0) {
    const int error = LastError();
    if (error != ENODATA && error != ENOTSUP) {
      return error;
    }
    accessAcl = false;
  }
  security = PosixSecurity{.uid = status.st_uid,
                           .gid = status.st_gid,
                           .mode = status.st_mode & kModeBits,
                           .directory = S_ISDIR(status.st_mode),
                           .accessAcl = accessAcl};
  return 0;
}

int ReadSecurityDescriptor(int descriptor, SecurityDescriptor& result, const UserAccounts& accounts) {
  PosixSecurity security;
  if (const int error = ReadPosixSecurity(descriptor, security); error != 0) {
    return error;
  }
  result = DeriveSecurityDescriptor(security, accounts);
  return 0;
}

int ApplyPosixSecurity(int descriptor, const PosixSecurity& security) noexcept {
  // A failed fchown skips fchmod; if only fchmod fails, the new owner and group stay in place.
  if (::fchown(descriptor, security.uid, security.gid) != 0 || ::fchmod(descriptor, security.mode) != 0) {
    return LastError();
  }
  return 0;
}

}  // namespace hoistwarden::platform
