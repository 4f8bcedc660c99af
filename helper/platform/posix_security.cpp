/*
 * Translates between Linux owner, group and mode and a descriptor with owner, group and DACL.
 * Deriving a descriptor describes what exists, while the way back is strict and gives nullopt for
 * what a mode cannot express. The two are not exact inverses: special bits or an access ACL only
 * clear `daclProtected` on the way out, and an unprotected descriptor is refused on the way back.
 */
#include "platform/posix_security.h"

#include <sys/stat.h>

namespace hoistwarden::platform {
namespace {

constexpr std::uint32_t kRead = 4;
constexpr std::uint32_t kWrite = 2;
constexpr std::uint32_t kExecute = 1;
constexpr std::uint32_t kAllBits = kRead | kWrite | kExecute;
constexpr std::uint32_t kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;
constexpr std::uint8_t kInheritToChildren = kObjectInheritAce | kContainerInheritAce;

std::uint32_t RightsOfBits(std::uint32_t bits, bool directory) noexcept {
  // Execute is not needed for full access on a file, so 6 (rw-) and 7 both give it; on a directory
  // 6 yields only the generic read and write rights.
  const std::uint32_t full = directory ? kAllBits : kRead | kWrite;
  if ((bits & full) == full) {
    return kFileAllAccess;
  }
  std::uint32_t rights = 0;
  rights |= (bits & kRead) != 0 ? kGenericRead : 0;
  rights |= (bits & kWrite) != 0 ? kGenericWrite : 0;
  rights |= (bits & kExecute) != 0 ? kGenericExecute : 0;
  return rights;
}

std::uint32_t BitsOfRights(std::uint32_t mask) noexcept {
  std::uint32_t bits = 0;
  // One matching right is enough: a mask holding just kFileReadData gives 4, and kGenericAll alone
  // gives 7 over the three lines.
  bits |= (mask & (kGenericAll | kGenericRead | kFileReadData)) != 0 ? kRead : 0;
  bits |= (mask & (kGenericAll | kGenericWrite | kFileWriteData)) != 0 ? kWrite : 0;
  bits |= (mask & (kGenericAll | kGenericExecute | kFileExecute)) != 0 ? kExecute : 0;
  return bits;
}

bool IsRoot(PrincipalKind kind) noexcept {
  return kind == PrincipalKind::localSystem || kind == PrincipalKind::administrators;
}

}  // namespace

SecurityDescriptor DeriveSecurityDescriptor(const PosixSecurity& security, const UserAccounts& accounts) {
  SecurityDescriptor descriptor;
  descriptor.owner = SidOfUser(security.uid);
  const std::optional<UserAccount> owner = accounts.lookUp(security.uid);
  // A uid without an account has no known primary group, so the gid is then named by its own SID.
  descriptor.group =
      owner && owner->primaryGid == security.gid ? *descriptor.owner : SidOfGroup(security.gid);
  descriptor.daclProtected = !security.accessAcl && (security.mode & kSpecialBits) == 0;
  const std::uint8_t flags = security.directory ? kInheritToChildren : 0;
  std::vector<Ace>& dacl = descriptor.dacl.emplace();
  dacl.push_back(Ace{.flags = flags, .mask = kFileAllAccess, .sid = LocalSystemSid()});
  // Mode 0640 on a file gives the owner bits 6 and so full access, the group bits 4 and so generic
  // read, and Users no entry at all.
  const auto addClass = [&](unsigned shift, Sid sid) {
    const std::uint32_t bits = (security.mode >> shift) & kAllBits;
    if (bits != 0) {
      dacl.push_back(
          Ace{.flags = flags, .mask = RightsOfBits(bits, security.directory), .sid = std::move(sid)});
    }
  };
  addClass(6, SidOfUser(security.uid));
  addClass(3, SidOfGroup(security.gid));
  addClass(0, UsersSid());
  return descriptor;
}

std::optional<PosixSecurity> PosixSecurityFromDescriptor(const SecurityDescriptor& descriptor, bool directory,
                                                         bool executable, const UserAccounts& accounts) {
  // The optionals are dereferenced without further tests below, so this check has to come first.
  if (!descriptor.owner || !descriptor.group || !descriptor.dacl || !descriptor.daclProtected) {
    return std::nullopt;
  }
  PosixSecurity security{.directory = directory};
  const Principal owner = PrincipalOfSid(*descriptor.owner);
  if (IsRoot(owner.kind)) {
    security.uid = 0;
  } else if (owner.kind == PrincipalKind::user) {
    security.uid = owner.id;
  } else {
    return std::nullopt;
  }
  const Principal group = PrincipalOfSid(*descriptor.group);
  if (IsRoot(group.kind)) {
    security.gid = 0;
  } else if (group.kind == PrincipalKind::group) {
    security.gid = group.id;
  } else if (group.kind == PrincipalKind::user) {
    // A user's SID carries a uid but no gid, so the account must be looked up, and an unknown user
    // cannot be translated.
    const std::optional<UserAccount> account = accounts.lookUp(group.id);
    if (!account) {
      return std::nullopt;
    }
    security.gid = account->primaryGid;
  } else {
    return std::nullopt;
  }

  std::uint32_t ownerBits = 0;
  std::uint32_t groupBits = 0;
  std::uint32_t otherBits = 0;
  // The bits of the entries are combined with OR, so their order does not matter and duplicates
  // change nothing.
  for (const Ace& ace : *descriptor.dacl) {
    if (ace.type != AceType::accessAllowed || (ace.flags & ~kInheritToChildren) != 0) {
      return std::nullopt;
    }
    const std::uint32_t bits = BitsOfRights(ace.mask);
    const PrincipalKind kind = PrincipalOfSid(ace.sid).kind;
    // The owner is tested before the root kinds, so an entry for LocalSystem counts when it is the
    // owner. Otherwise a root entry matches no branch and adds nothing.
    if (ace.sid == *descriptor.owner) {
      ownerBits |= bits;
    } else if (group.kind == PrincipalKind::group && ace.sid == *descriptor.group) {
      groupBits |= bits;
    } else if (kind == PrincipalKind::others) {
      // Linux applies only the first class that matches a process, so rights for everyone must be
      // repeated for owner and group. Owner 6 with others 5 gives 7, 5 and 5.
      ownerBits |= bits;
      groupBits |= bits;
      otherBits |= bits;
    } else if (!IsRoot(kind)) {
      return std::nullopt;
    }
  }
  // A file that is not executable loses its x bits here: 7, 5 and 5 become 6, 4 and 4, which is
  // mode 0644.
  const std::uint32_t kept = directory || executable ? kAllBits : kRead | kWrite;
  security.mode = ((ownerBits & kept) << 6) | ((groupBits & kept) << 3) | (otherBits & kept);
  return security;
}

}  // namespace hoistwarden::platform
