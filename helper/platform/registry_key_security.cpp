/*
 * Translates between registry key descriptors and the POSIX security of key directories. Towards
 * POSIX, each entry's key rights become directory rights before the general descriptor conversion
 * runs. Towards a descriptor, entries are built afresh from owner, group and mode bits.
 */
#include "platform/registry_key_security.h"

#include <cstdint>
#include <vector>

namespace hoistwarden::platform {

namespace {

constexpr std::uint32_t kKeyEnumerateSubKeys = 0x8;
constexpr std::uint32_t kKeyNotify = 0x10;
constexpr std::uint32_t kReadControl = 0x20000;
constexpr std::uint32_t kKeyReadingRights = kKeyQueryValue | kKeyEnumerateSubKeys | kKeyNotify | kReadControl;
constexpr std::uint32_t kKeyWritingRights = kKeySetValue | kKeyCreateSubKey;

// The directory rights of an entry's key rights.
std::uint32_t DirectoryRightsOfKeyRights(std::uint32_t mask) {
  std::uint32_t rights = 0;
  // A single reading right is enough for both read and execute: a mask of kKeyNotify alone gives
  // the same result as all four.
  if ((mask & (kKeyReadingRights | kGenericRead | kGenericAll)) != 0) {
    rights |= kGenericRead | kGenericExecute;
  }
  if ((mask & (kKeyWritingRights | kGenericWrite | kGenericAll)) != 0) {
    rights |= kGenericWrite;
  }
  return rights;
}

// The key rights of three mode bits.
std::uint32_t KeyRightsOfBits(std::uint32_t bits) {
  // Only 7 yields full access; 5 (r-x) collects the four reading rights, and 6 (rw-) lacks
  // kKeyQueryValue because that hangs on the x bit.
  if (bits == 7) {
    return kKeyAllAccess;
  }
  std::uint32_t rights = 0;
  if ((bits & 4) != 0) {
    rights |= kKeyEnumerateSubKeys | kKeyNotify | kReadControl;
  }
  if ((bits & 1) != 0) {
    rights |= kKeyQueryValue;
  }
  if ((bits & 2) != 0) {
    rights |= kKeyWritingRights;
  }
  return rights;
}

void AddEntry(std::vector<Ace>& dacl, std::uint32_t mask, Sid sid) {
  if (mask != 0) {
    dacl.push_back(Ace{.type = AceType::accessAllowed, .flags = 0, .mask = mask, .sid = std::move(sid)});
  }
}

}  // namespace

std::optional<PosixSecurity> KeyPosixSecurityFromDescriptor(const SecurityDescriptor& descriptor,
                                                            const UserAccounts& accounts) {
  SecurityDescriptor directory = descriptor;
  if (directory.dacl) {
    for (Ace& ace : *directory.dacl) {
      // Full key access needs an exact match, since the general mapping would reduce it to the
      // rights its separate bits stand for.
      ace.mask = ace.mask == kKeyAllAccess ? kFileAllAccess : DirectoryRightsOfKeyRights(ace.mask);
    }
  }
  return PosixSecurityFromDescriptor(directory, true, false, accounts);
}

SecurityDescriptor DeriveKeySecurityDescriptor(const PosixSecurity& security) {
  SecurityDescriptor descriptor;
  descriptor.owner = security.uid == 0 ? LocalSystemSid() : SidOfUser(security.uid);
  descriptor.group = security.gid == 0 ? AdministratorsSid() : SidOfGroup(security.gid);
  descriptor.daclProtected = !security.accessAcl && (security.mode & 07000) == 0;
  std::vector<Ace> dacl;
  AddEntry(dacl, kKeyAllAccess, LocalSystemSid());
  if (security.uid == 0) {
    AddEntry(dacl, kKeyAllAccess, AdministratorsSid());
  } else {
    AddEntry(dacl, KeyRightsOfBits((security.mode >> 6) & 7), SidOfUser(security.uid));
  }
  // With root:root the group is Administrators, which already has its full-access entry, so the
  // group bits are left out. For uid 1000, gid 1000 and mode 0750, the entries are LocalSystem and
  // the user with full access, then the group with reading rights; the zero bits for others add
  // none.
  if (security.gid != 0 || security.uid != 0) {
    AddEntry(dacl, KeyRightsOfBits((security.mode >> 3) & 7), *descriptor.group);
  }
  AddEntry(dacl, KeyRightsOfBits(security.mode & 7), AuthenticatedUsersSid());
  descriptor.dacl = std::move(dacl);
  return descriptor;
}

}  // namespace hoistwarden::platform
