/*
 * Opens or creates a chain of three nested folders, and files in such folders, for one user. Each
 * level is opened relative to the handle of the level above, and a folder or file is audited for
 * exact-user security before it is returned, except by OpenEndpointFile, which only opens. Both
 * open-or-create functions probe for the name, open what is there, otherwise create it, and open
 * again if the creation failed but the name has appeared. An existing entry that fails its checks
 * is never replaced; the error goes to the caller.
 */
#include "recovery/portable_endpoint/portable_endpoint_directories.h"

#include <exception>

#include "core/helper_event.h"
#include "platform/file_security.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "transactions/exact_user_security.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_portable_user_storage_error.h"

namespace hoistwarden::recovery {
namespace {

// Progress marks of the open-only walk (event id minus 1000); nothing has failed when they are reported.
constexpr std::size_t kRootOpened = 37;
// The marks are passed as row numbers, so 38 is reported as event 1038.
constexpr std::size_t kBindingOpened = 38;
constexpr std::size_t kHostNameDerived = 39;
constexpr std::size_t kHostExists = 40;
constexpr std::size_t kHostMissing = 41;
constexpr std::size_t kHostOpened = 42;

// Octal: read, write and execute for the owner, nothing for group and others.
constexpr unsigned kRunnableMode = 0700;

// A leaf must name one entry directly below its parent. A name such as "a/b" or ".." would lead to
// a different folder than the one whose handle was audited.
bool IsValidLeaf(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

platform::FileHandle OpenExistingDirectory(const platform::FileHandle& parent, std::string_view name,
                                           const platform::Sid& userSid) {
  platform::FileHandle directory =
      transactions::OpenRelativeNt(parent, name, {.access = platform::OpenAccess::read});
  RequirePlainEndpointDirectory(directory, userSid);
  return directory;
}

// The leaf check happens inside OpenEndpointFile; this adds the audit, with false for a file where
// folders pass true.
platform::FileHandle OpenExistingFile(const platform::FileHandle& directory, std::string_view name,
                                      platform::OpenAccess access, const platform::Sid& userSid) {
  platform::FileHandle file = OpenEndpointFile(directory, name, access);
  transactions::AuditExactUserSecurity(file, userSid, false);
  return file;
}

// The helper copy must be executable by its user; the audit reads the execute bit as the creator's
// choice, so the exact-user form still holds and is checked again.
void MakeRunnable(const platform::FileHandle& file, const platform::Sid& userSid) {
  // The current security is read first so that only the mode changes and the other fields are
  // written back as they were read.
  platform::PosixSecurity security;
  if (platform::ReadPosixSecurity(file.descriptor(), security) != 0) {
    throw transactions::WindowsPortableUserStorageError(
        transactions::portable_storage_message::kFileSecurityFailed);
  }
  security.mode = kRunnableMode;
  if (platform::ApplyPosixSecurity(file.descriptor(), security) != 0) {
    throw transactions::WindowsPortableUserStorageError(
        transactions::portable_storage_message::kFileSecurityFailed);
  }
  transactions::AuditExactUserSecurity(file, userSid, false);
}

}  // namespace

void RequirePlainEndpointDirectory(const platform::FileHandle& directory, const platform::Sid& userSid) {
  // The type is settled first, because the audit below is asked for the directory form.
  if (!transactions::QueryFileIdentityRejectingLinks(directory).directory) {
    ThrowPortableRecoveryHostError(portable_host_message::kComponentNotPlainDirectory);
  }
  transactions::AuditExactUserSecurity(directory, userSid, true);
}

// Returns an audited folder, or an empty handle when the name is missing and `create` is false.
// That empty handle is the normal answer to an open-only question, not a failure.
platform::FileHandle OpenOrCreateEndpointDirectory(const platform::FileHandle& parent, std::string_view name,
                                                   const platform::Sid& userSid, std::string_view userSidText,
                                                   bool create) {
  if (!IsValidLeaf(name)) {
    ThrowPortableRecoveryHostError(portable_host_message::kDirectoryLeafInvalid);
  }
  if (transactions::OpenRelativeChecked(parent, name)) {
    try {
      return OpenExistingDirectory(parent, name, userSid);
    } catch (const std::exception&) {
      // Only a folder that vanished since the probe is made anew.
      if (!create || transactions::OpenRelativeChecked(parent, name)) {
        throw;
      }
    }
  } else if (!create) {
    return {};
  }
  platform::FileHandle directory;
  try {
    directory = transactions::MakeAtomicDirectorySecurity(
        parent, name, {.access = platform::OpenAccess::read}, userSid, userSidText);
  } catch (const std::exception&) {
    // Another process of the user created it first.
    if (transactions::OpenRelativeChecked(parent, name)) {
      // The folder that won the race gets the same type check and audit as one that was there from
      // the start.
      return OpenExistingDirectory(parent, name, userSid);
    }
    throw;
  }
  // A new folder is audited too, so the result of the creation is checked rather than assumed.
  RequirePlainEndpointDirectory(directory, userSid);
  // The flush goes to the parent because the new name is an entry of that folder. It is needed
  // only here, where this call added the entry.
  transactions::FlushHandle(parent);
  return directory;
}

EndpointDirectories OpenPortableEndpointDirectories(const platform::FileHandle& localAppData,
                                                    const PortableRecoveryEndpoint& endpoint,
                                                    const platform::Sid& userSid,
                                                    std::string_view userSidText, bool create,
                                                    bool& leafExisted) {
  // Marks are reported in open-only mode alone; a creating call reports none of them.
  const auto mark = [create](std::size_t row) {
    if (!create) {
      core::ReportHelperProgress(row);
    }
  };
  EndpointDirectories directories;
  // Set before the first early return, so that a missing root or binding level leaves a definite
  // false.
  leafExisted = false;
  directories.root = OpenOrCreateEndpointDirectory(localAppData, kPortableRecoveryHostRootName, userSid,
                                                   userSidText, create);
  // Without this handle there is nothing to open the next level against, so the levels below stay
  // empty.
  if (!directories.root.valid()) {
    return directories;
  }
  mark(kRootOpened);
  directories.binding = OpenOrCreateEndpointDirectory(
      directories.root, PortableRecoveryUtf8ToWide(endpoint.endpointSha256), userSid, userSidText, create);
  if (!directories.binding.valid()) {
    return directories;
  }
  mark(kBindingOpened);
  const std::string hostName = PortableRecoveryUtf8ToWide(endpoint.helperSha256);
  mark(kHostNameDerived);
  // Has to be probed before the call below, which may create the folder; afterwards an old and a
  // new one look the same.
  leafExisted = transactions::OpenRelativeChecked(directories.binding, hostName);
  mark(leafExisted ? kHostExists : kHostMissing);
  directories.host =
      OpenOrCreateEndpointDirectory(directories.binding, hostName, userSid, userSidText, create);
  // An open-only walk that finds no host folder ends with event 1041 and never reports 1042.
  if (directories.host.valid()) {
    mark(kHostOpened);
  }
  return directories;
}

// There is no open-only mode here: a missing file is created. `created` is true only if this very
// call made the file.
EndpointFileResult OpenOrCreateEndpointFile(const platform::FileHandle& directory, std::string_view name,
                                            platform::OpenAccess access, const platform::Sid& userSid,
                                            std::string_view userSidText) {
  if (transactions::OpenRelativeChecked(directory, name)) {
    try {
      return {.handle = OpenExistingFile(directory, name, access, userSid), .created = false};
    } catch (const std::exception&) {
      // A name that is still present means the file was refused, so the error stands. One that
      // vanished since the probe falls through to the creation below.
      if (transactions::OpenRelativeChecked(directory, name)) {
        throw;
      }
    }
  }
  platform::FileHandle file;
  try {
    file = transactions::MakeAtomicFileSecurity(directory, name, {.access = access}, userSid, userSidText);
  } catch (const std::exception&) {
    if (transactions::OpenRelativeChecked(directory, name)) {
      // Another creator got there first, so the file is audited like any existing one and reported
      // as not created.
      return {.handle = OpenExistingFile(directory, name, access, userSid), .created = false};
    }
    throw;
  }
  // Only a newly created helper copy has its mode changed; one that already existed is returned
  // with the mode it has.
  if (name == kPortableRecoveryHelperName) {
    MakeRunnable(file, userSid);
  }
  return {.handle = std::move(file), .created = true};
}

platform::FileHandle OpenEndpointFile(const platform::FileHandle& directory, std::string_view name,
                                      platform::OpenAccess access) {
  if (!IsValidLeaf(name)) {
    ThrowPortableRecoveryHostError(portable_host_message::kFileLeafInvalid);
  }
  // Asking for a non-directory keeps a folder of the same name from being opened as a file. No
  // audit happens here, so a direct caller must check ownership and mode itself.
  return transactions::OpenRelativeNt(directory, name,
                                      {.access = access, .kind = platform::OpenKind::nonDirectory});
}

}  // namespace hoistwarden::recovery
