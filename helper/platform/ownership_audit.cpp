#include "platform/ownership_audit.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/access_check.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"

namespace hoistwarden::platform {
namespace {

// A uid and gid that no owner this audit accepts can have: they stand for any other member of a
// directory's group and for everyone else when asking who may write.
constexpr std::uint32_t kAnotherPrincipal = 0xFFFFFFFE;
constexpr std::uint32_t kAuditModeBits = 07777;
// Deeper than any path the kernel resolves; a longer chain means a loop.
constexpr int kAuditMaxChainLength = 4096;

}  // namespace

bool IsOwnerControlledDirectory(const PosixSecurity& security, std::uint32_t trustedOwner,
                                bool ancestor) noexcept {
  if (!security.directory || (security.uid != 0 && security.uid != trustedOwner)) {
    return false;
  }
  const CredentialSnapshot groupMember{.uid = kAnotherPrincipal, .gid = security.gid, .groups = {}};
  const CredentialSnapshot anyone{.uid = kAnotherPrincipal, .gid = kAnotherPrincipal, .groups = {}};
  const bool writableByOthers =
      AccessCheck(security, groupMember, kWriteAccess) || AccessCheck(security, anyone, kWriteAccess);
  const bool sticky = (security.mode & S_ISVTX) != 0;
  return !writableByOthers || (ancestor && sticky);
}

OwnershipAudit AuditOwnerControlledChain(int directory, std::uint32_t trustedOwner) noexcept {
  OwnedHandle held;
  int current = directory;
  FileStatus status;
  if (const int error = StatDescriptor(current, status); error != 0) {
    return {error, false};
  }
  for (int level = 0; level < kAuditMaxChainLength; ++level) {
    const PosixSecurity security{.uid = status.uid,
                                 .gid = status.gid,
                                 .mode = status.mode & kAuditModeBits,
                                 .directory = S_ISDIR(status.mode)};
    if (!IsOwnerControlledDirectory(security, trustedOwner, level > 0)) {
      return {0, false};
    }
    OwnedHandle above;
    FileStatus aboveStatus;
    int error = OpenContainingDirectory(current, above);
    if (error == 0) {
      error = StatDescriptor(above.get(), aboveStatus);
    }
    if (error != 0) {
      return {error, false};
    }
    if (aboveStatus.device == status.device && aboveStatus.inode == status.inode) {
      return {0, true};
    }
    held = std::move(above);
    current = held.get();
    status = aboveStatus;
  }
  return {ELOOP, false};
}

}  // namespace hoistwarden::platform
