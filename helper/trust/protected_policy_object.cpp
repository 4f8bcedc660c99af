/*
 * Opens policy objects without following links and proves that neither untrusted accounts nor a
 * given caller can change them. OpenProtectedPolicyObject chains the steps: open, check ownership
 * and write rights of the object and its ancestors, then check the caller's own rights. All of
 * these work on the one handle that is finally returned, so the object that was judged is the
 * object the caller of this code reads. Failures carry the object's name in front of a fixed text.
 */
#include "trust/protected_policy_object.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/access_check.h"
#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "platform/process_credentials.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {

namespace {

// The texts passed as what begin with a space because they are joined directly to the name.
[[noreturn]] void Raise(std::string_view name, std::string_view what) {
  throw WindowsHelperPolicyError(std::string(name) + std::string(what));
}

// The directory that holds the object now: ".." of a directory, or for a file the directory its final
// path names, checked to hold this very file under that name.
platform::OwnedHandle ContainingDirectory(const platform::OwnedHandle& object, std::string_view name) {
  platform::FileStatus status;
  if (platform::StatDescriptor(object.get(), status) != 0) {
    Raise(name, " protected DACL is unavailable");
  }
  platform::OwnedHandle parent;
  if (S_ISDIR(status.mode)) {
    if (platform::OpenContainingDirectory(object.get(), parent) != 0) {
      Raise(name, " protected DACL is unavailable");
    }
    return parent;
  }
  // A file has no ".." entry, so its directory has to be found through the path the descriptor
  // reports now.
  std::string path;
  if (platform::FinalPathOfDescriptor(object.get(), path) != 0) {
    Raise(name, " protected DACL is unavailable");
  }
  const std::size_t slash = path.find_last_of('/');
  platform::FileStatus entry;
  // That path may be out of date by the time it is used, so the entry found there must have the
  // same inode and device as the open file. For "/etc/p" the slash is at 4, giving "/etc" and "p";
  // for "/p" it is at 0, and the parent must be written as "/" since the cut would be empty.
  if (slash == std::string::npos ||
      platform::OpenDirectoryWithoutLinks(slash == 0 ? "/" : path.substr(0, slash), parent) != 0 ||
      platform::StatEntry(parent.get(), path.substr(slash + 1), entry) != 0 || entry.inode != status.inode ||
      entry.device != status.device) {
    Raise(name, " protected DACL is unavailable");
  }
  return parent;
}

}  // namespace

platform::OwnedHandle OpenPolicyObjectWithoutLinks(const std::string& path, bool directory,
                                                   std::string_view name) {
  platform::OwnedHandle handle;
  int error = 0;
  if (directory) {
    error = platform::OpenDirectoryWithoutLinks(path, handle);
  } else {
    const std::size_t slash = path.find_last_of('/');
    platform::OwnedHandle parent;
    // A path without a slash cannot be walked from "/", so it is reported as unavailable like a
    // missing one.
    error = slash == std::string::npos
                ? ENOENT
                : platform::OpenDirectoryWithoutLinks(slash == 0 ? "/" : path.substr(0, slash), parent);
    if (error == 0) {
      error = platform::OpenBeneath(parent.get(), path.substr(slash + 1), platform::OpenAccess::read,
                                    platform::OpenKind::nonDirectory, false, 0, handle);
    }
  }
  // These errors mean that something exists but is a link or of the wrong kind, which is kept
  // apart from an object that could not be opened at all.
  if (error == ELOOP || error == ENOTDIR || error == EISDIR) {
    Raise(name, " has unsafe filesystem metadata");
  }
  if (error != 0) {
    Raise(name, " is unavailable");
  }
  platform::FileStatus status;
  // Opening as a non-directory still admits pipes and devices, so the type is checked on the open
  // handle. Non-blocking mode is cleared last, and a handle on which that fails is not returned.
  if (platform::StatDescriptor(handle.get(), status) != 0 ||
      (directory ? !S_ISDIR(status.mode) : !S_ISREG(status.mode)) ||
      platform::ClearNonBlocking(handle.get()) != 0) {
    Raise(name, " has unsafe filesystem metadata");
  }
  return handle;
}

platform::OwnedHandle OpenProtectedPolicyObject(const std::string& path, bool directory,
                                                std::optional<int> callerPidfd, std::string_view name) {
  platform::OwnedHandle handle = OpenPolicyObjectWithoutLinks(path, directory, name);
  CheckProtectedObjectSecurity(handle, name);
  if (callerPidfd) {
    CheckNotWritableByPipeCaller(handle, *callerPidfd, name);
  }
  return handle;
}

void CheckProtectedObjectSecurity(const platform::OwnedHandle& object, std::string_view name) {
  platform::AuditedSecurity security;
  if (platform::ReadAuditedSecurity(object.get(), security) != 0) {
    Raise(name, " protected DACL is unavailable");
  }
  // An access ACL on the object itself is refused outright, even one that grants nothing to
  // others. The ancestors are judged only by the ownership rule below.
  if (security.posix.uid != 0 || security.posix.accessAcl) {
    Raise(name, " owner or DACL protection is invalid");
  }
  if (!platform::OnlyTrustedMayWrite(security, 0, platform::RootGroupWrite::allowed)) {
    Raise(name, " grants untrusted write authority");
  }
  // The object's own rights are not enough: whoever may write a directory above it could put
  // another object in its place. The audit therefore goes on from the directory that holds it.
  const platform::OwnedHandle parent = ContainingDirectory(object, name);
  const platform::OwnershipAudit chain =
      platform::AuditOwnerControlledChain(parent.get(), 0, platform::RootGroupWrite::allowed);
  // An error means the chain could not be read, so it is reported before the verdict, which would
  // otherwise look like a real grant of write access.
  if (chain.error != 0) {
    Raise(name, " protected DACL is unavailable");
  }
  if (!chain.ownerControlled) {
    Raise(name, " grants untrusted write authority");
  }
}

void CheckNotWritableByPipeCaller(const platform::OwnedHandle& object, int callerPidfd,
                                  std::string_view name) {
  platform::PosixSecurity security;
  platform::PosixSecurity parentSecurity;
  // The temporary parent handle stays open until this condition has been evaluated. If the parent
  // cannot be found, ContainingDirectory raises its own error instead of the one below.
  if (platform::ReadPosixSecurity(object.get(), security) != 0 ||
      platform::ReadPosixSecurity(ContainingDirectory(object, name).get(), parentSecurity) != 0) {
    Raise(name, " security descriptor is unavailable");
  }
  // The credentials are a snapshot, so the verdict holds for the rights the caller had at this
  // moment.
  platform::CredentialSnapshot caller;
  if (platform::CredentialsOfProcess(callerPidfd, caller) != 0) {
    throw WindowsHelperPolicyError("caller token cannot be opened for policy ACL");
  }
  if (platform::AccessCheck(security, caller, platform::kWriteAccess) ||
      platform::AccessCheck(parentSecurity, caller, platform::kWriteAccess)) {
    Raise(name, " is writable by the named-pipe caller");
  }
}

}  // namespace hoistwarden::trust
