/*
 * Climbs from an open directory to the root of the file system and judges each level by its owner,
 * mode and ACL. `AuditRootWrittenChain` applies `OnlyRootMayWrite`, with an exception for sticky
 * ancestors, and stops at the first level that fails. Each step starts from the descriptor of the
 * level below rather than from a path.
 */
#include "platform/root_written_chain.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file_security.h"
#include "platform/owned_handle.h"
#include "platform/path_walk_calls.h"

namespace hoistwarden::platform {
namespace {

// Deeper than any path the kernel resolves; a longer chain means a loop.
constexpr int kMaxChainLength = 4096;

// Inode numbers repeat across file systems, so the device must match too.
bool SameObject(const struct stat& left, const struct stat& right) noexcept {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

int StatOf(int descriptor, struct stat& status) noexcept {
  return ::fstat(descriptor, &status) == 0 ? 0 : errno;
}

}  // namespace

bool OnlyRootMayWrite(const PosixSecurity& security, GroupWrite group) noexcept {
  if (security.uid != 0 || security.accessAcl || (security.mode & S_IWOTH) != 0) {
    return false;
  }
  // Mode 0775 passes with gid 0 under `rootGroupOnly` and fails with gid 50; 0755 passes with
  // either.
  const bool groupWrites = (security.mode & S_IWGRP) != 0;
  return !groupWrites || (group == GroupWrite::rootGroupOnly && security.gid == 0);
}

RootWrittenChainAudit AuditRootWrittenChain(int descriptor, GroupWrite group) noexcept {
  OwnedHandle held;
  int current = descriptor;
  for (int level = 0; level < kMaxChainLength; ++level) {
    PosixSecurity security;
    if (const int error = ReadPosixSecurity(current, security); error != 0) {
      return {error, false};
    }
    // Level 0 gets no exception: a root-owned 1777 directory fails when it is the one audited but
    // passes as an ancestor.
    const bool stickyRootAncestor = level > 0 && security.uid == 0 && (security.mode & S_ISVTX) != 0;
    if (!OnlyRootMayWrite(security, group) && !stickyRootAncestor) {
      return {0, false};
    }
    if (!security.directory) {
      return {ENOTDIR, false};
    }
    OwnedHandle above;
    struct stat currentStatus {};
    struct stat aboveStatus {};
    int error = StatOf(current, currentStatus);
    if (error == 0) {
      error = OpenContainingDirectory(current, above);
    }
    if (error == 0) {
      error = StatOf(above.get(), aboveStatus);
    }
    if (error != 0) {
      return {error, false};
    }
    // The root's `..` is the root itself, which ends the climb.
    if (SameObject(aboveStatus, currentStatus)) {
      return {0, true};
    }
    // `held` owns just the opened ancestors; the caller's descriptor is never put into it.
    held = std::move(above);
    current = held.get();
  }
  return {ELOOP, false};
}

}  // namespace hoistwarden::platform
