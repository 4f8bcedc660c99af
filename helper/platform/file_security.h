#pragma once

#include "platform/posix_security.h"
#include "platform/security_descriptor.h"

namespace hoistwarden::platform {

// Reading and applying the security of an open object, always through its descriptor, never by path.
// Each returns 0 or the errno of the failed call. The descriptor must be open for data (not O_PATH):
// the attribute calls refuse a path-only descriptor with EBADF.

// fstat, and fgetxattr of "system.posix_acl_access": ENODATA (no ACL) and ENOTSUP (a file system
// without ACLs) both mean no access ACL.
[[nodiscard]] int ReadPosixSecurity(int descriptor, PosixSecurity& security) noexcept;

// ReadPosixSecurity, then DeriveSecurityDescriptor with the account database.
[[nodiscard]] int ReadSecurityDescriptor(int descriptor, SecurityDescriptor& result,
                                         const UserAccounts& accounts);

// fchown to the uid and gid, then fchmod to the exact mode (a change of owner clears set-id bits, and
// the umask, which shaped the mode at creation, plays no part here). `security.directory` and
// `security.accessAcl` are not applied.
[[nodiscard]] int ApplyPosixSecurity(int descriptor, const PosixSecurity& security) noexcept;

}  // namespace hoistwarden::platform
