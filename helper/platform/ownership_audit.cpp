/*
 * Decides from owner, mode bits and ACL entries whether anyone untrusted could write an object,
 * and repeats that for a directory and its ancestors. ReadAuditedSecurity gathers the facts, the
 * predicates judge them without touching the file system, and AuditOwnerControlledChain alternates
 * the two while climbing. A failed call is kept apart from a negative verdict, so callers look at
 * `error` before `ownerControlled`.
 */
#include "platform/ownership_audit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"

namespace hoistwarden::platform {
namespace {

constexpr std::uint16_t kAuditAclWrite = 2;
constexpr std::uint16_t kAuditAclAll = 7;
// Deeper than any path the kernel resolves; a longer chain means a loop.
constexpr int kAuditMaxChainLength = 4096;

bool AclEntryHasTag(const AccessAclEntry& entry, AclTag tag) noexcept {
  return entry.tag == static_cast<std::uint16_t>(tag);
}

// Whether an ACL entry grants anyone but root, the trusted owner and a trusted root group the right to
// write. The owning user's entry is the object's owner, judged on its own.
bool GrantsUntrustedAclWrite(const AccessAclEntry& entry, std::uint16_t mask, const PosixSecurity& object,
                             std::uint32_t trustedOwner, bool rootGroupTrusted) noexcept {
  const bool writes = (entry.permissions & kAuditAclWrite) != 0;
  // The mask limits named users, named groups and the owning group, but not the `other` entry. An
  // entry with 6 (rw-) under a mask of 5 (r-x) has the write bit 2, the mask does not, so no write
  // is granted.
  const bool writesThroughMask = writes && (mask & kAuditAclWrite) != 0;
  switch (static_cast<AclTag>(entry.tag)) {
    case AclTag::owningUser:
    case AclTag::mask:
      return false;
    case AclTag::namedUser:
      return writesThroughMask && entry.id != 0 && entry.id != trustedOwner;
    // This entry names no group of its own; it stands for the gid of the object.
    case AclTag::owningGroup:
      return writesThroughMask && !(rootGroupTrusted && object.gid == 0);
    case AclTag::namedGroup:
      return writesThroughMask && !(rootGroupTrusted && entry.id == 0);
    case AclTag::other:
      return writes;
  }
  return true;  // a kind of entry this rule does not know may grant anything
}

}  // namespace

int ReadAuditedSecurity(int descriptor, AuditedSecurity& security) {
  // Both reads fill a local, so a failure of the second one cannot leave the caller with a new
  // mode beside an old ACL.
  AuditedSecurity read;
  if (const int error = ReadPosixSecurity(descriptor, read.posix); error != 0) {
    return error;
  }
  if (const int error = ReadAccessAclEntries(descriptor, read.acl); error != 0) {
    return error;
  }
  security = std::move(read);
  return 0;
}

bool OnlyTrustedMayWrite(const AuditedSecurity& object, std::uint32_t trustedOwner,
                         RootGroupWrite rootGroup) noexcept {
  const PosixSecurity& posix = object.posix;
  const bool rootGroupTrusted = rootGroup == RootGroupWrite::allowed;
  // An untrusted owner is refused whatever the bits say, because an owner can give itself write
  // permission with chmod.
  if ((posix.uid != 0 && posix.uid != trustedOwner) || (posix.mode & S_IWOTH) != 0) {
    return false;
  }
  if (object.acl.empty()) {
    // Without an ACL the group bits mean what they say: 0775 with gid 0 passes only under
    // RootGroupWrite::allowed, and with gid 50 it fails.
    return (posix.mode & S_IWGRP) == 0 || (rootGroupTrusted && posix.gid == 0);
  }
  const auto maskEntry = std::ranges::find_if(
      object.acl, [](const AccessAclEntry& entry) { return AclEntryHasTag(entry, AclTag::mask); });
  // An ACL without a mask entry limits nothing, so 7 lets the permissions of each entry count in
  // full.
  const std::uint16_t mask = maskEntry == object.acl.end() ? kAuditAclAll : maskEntry->permissions;
  return std::ranges::none_of(object.acl, [&](const AccessAclEntry& entry) {
    return GrantsUntrustedAclWrite(entry, mask, posix, trustedOwner, rootGroupTrusted);
  });
}

bool IsOwnerControlledDirectory(const AuditedSecurity& directory, std::uint32_t trustedOwner, bool ancestor,
                                RootGroupWrite rootGroup) noexcept {
  const PosixSecurity& posix = directory.posix;
  if (!posix.directory) {
    return false;
  }
  if (OnlyTrustedMayWrite(directory, trustedOwner, rootGroup)) {
    return true;
  }
  // The stricter rule may have failed because of the owner, so ownership is tested again before
  // the sticky bit can excuse anything.
  const bool trustedOwnerOwns = posix.uid == 0 || posix.uid == trustedOwner;
  return ancestor && trustedOwnerOwns && (posix.mode & S_ISVTX) != 0;
}

OwnershipAudit AuditOwnerControlledChain(int directory, std::uint32_t trustedOwner,
                                         RootGroupWrite rootGroup) noexcept {
  try {
    OwnedHandle held;
    int current = directory;
    // Level 0 is the audited directory, whose descriptor stays the caller's; higher levels are
    // ancestors held in `held`, and only those may use the sticky exception.
    for (int level = 0; level < kAuditMaxChainLength; ++level) {
      AuditedSecurity security;
      FileStatus status;
      int error = ReadAuditedSecurity(current, security);
      if (error == 0) {
        error = StatDescriptor(current, status);
      }
      if (error != 0) {
        return {error, false};
      }
      if (!IsOwnerControlledDirectory(security, trustedOwner, level > 0, rootGroup)) {
        return {0, false};
      }
      OwnedHandle above;
      FileStatus aboveStatus;
      error = OpenContainingDirectory(current, above);
      if (error == 0) {
        error = StatDescriptor(above.get(), aboveStatus);
      }
      if (error != 0) {
        return {error, false};
      }
      // At the root of the file system ".." leads back to the same directory, which ends the
      // climb. Device and inode are compared together, since inode numbers repeat across file
      // systems and a mount point could otherwise pass for the top.
      if (aboveStatus.device == status.device && aboveStatus.inode == status.inode) {
        return {0, true};
      }
      // This closes the level just judged, so `current` must be taken again from the new holder.
      held = std::move(above);
      current = held.get();
    }
    return {ELOOP, false};
  } catch (const std::bad_alloc&) {
    // Reading the ACL may allocate, and an exception leaving this noexcept function would
    // terminate the process.
    return {ENOMEM, false};
  }
}

}  // namespace hoistwarden::platform
