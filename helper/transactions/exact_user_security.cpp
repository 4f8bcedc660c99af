/*
 * Creates files and directories restricted to one user and proves the restriction by reading it
 * back. The user's SID text becomes an SDDL string, which is parsed and translated to POSIX
 * security and applied to the new object. The audit runs the other way: it reads a descriptor from
 * the open handle, turns its SIDs into text and compares each entry with the one accepted form.
 * Both directions must agree, so a change to the rights or flags in the SDDL needs the same change
 * in the expected mask and flags.
 */
#include "transactions/exact_user_security.h"

#include <optional>

#include "platform/file_security.h"
#include "platform/posix_security.h"
#include "platform/sddl.h"
#include "transactions/windows_portable_user_storage_error.h"

namespace hoistwarden::transactions {
namespace {

std::string SidTextOrRefuse(const platform::Sid& sid) {
  std::optional<std::string> text = platform::SidToText(sid);
  if (!text) {
    throw WindowsPortableUserStorageError(portable_storage_message::kSidConversionFailed);
  }
  return std::move(*text);
}

// What differs between creating a directory and a file: the kind, and the error texts that let the
// shared routine report in its caller's terms.
struct CreateDetails {
  bool directory;
  std::string_view userInvalid;
  std::string_view securityFailed;
};

// Refuses a bad user or an untranslatable descriptor before anything is created. From the open
// onwards an error leaves the new object on disk, so a retry under the same name meets the
// create-new disposition.
platform::FileHandle MakeAtomicObject(const platform::FileHandle& parent, std::string_view relativePath,
                                      const RelativeOpenRequest& request, const platform::Sid& userSid,
                                      std::string_view userSidText, const CreateDetails& details) {
  if (!platform::IsValidSid(userSid)) {
    throw WindowsPortableUserStorageError(details.userInvalid);
  }
  const std::optional<platform::SecurityDescriptor> descriptor =
      platform::ParseSddl(BuildExactUserSddl(userSidText, details.directory));
  // A descriptor that did not parse gives no security either, so both failures end in the one
  // error below.
  const std::optional<platform::PosixSecurity> security =
      descriptor ? platform::PosixSecurityFromDescriptor(*descriptor, details.directory, false,
                                                         platform::SystemUserAccounts())
                 : std::nullopt;
  if (!security) {
    throw WindowsPortableUserStorageError(details.securityFailed);
  }
  RelativeOpenRequest create = request;
  if (create.access == platform::OpenAccess::metadata) {
    create.access = platform::OpenAccess::read;
  }
  create.kind = details.directory ? platform::OpenKind::directory : platform::OpenKind::nonDirectory;
  create.disposition = platform::OpenDisposition::createNew;
  // Asked for at creation too, so that the object does not start with a wider mode than the one
  // ApplyPosixSecurity sets afterwards.
  create.mode = security->mode;
  platform::FileHandle handle = OpenRelativeNt(parent, relativePath, create);
  if (platform::ApplyPosixSecurity(handle.descriptor(), *security) != 0) {
    throw WindowsPortableUserStorageError(details.securityFailed);
  }
  // If the SID and its text name different users, the owner read back is not userSid and the audit
  // throws.
  AuditExactUserSecurity(handle, userSid, details.directory);
  return handle;
}

}  // namespace

platform::Sid SidFromString(std::string_view text) {
  std::optional<platform::Sid> sid = platform::SidFromText(text);
  if (!sid) {
    throw WindowsPortableUserStorageError(portable_storage_message::kSidInvalid);
  }
  return std::move(*sid);
}

std::string BuildExactUserSddl(std::string_view userSid, bool directory) {
  // Called for its check alone: a text that is no SID throws before it is spliced into the SDDL.
  SidFromString(userSid);
  // Must match what AuditExactUserDescriptor expects: kExactUserDirectoryFlags for a directory, 0
  // for a file.
  const std::string_view flags = directory ? "OICI" : "";
  const std::string sid(userSid);
  return "O:" + sid + "G:" + sid + "D:P(A;" + std::string(flags) + ";FA;;;" + sid + ")(A;" +
         std::string(flags) + ";FA;;;SY)";
}

void VerifyExactUserAces(std::string_view userSid, std::string_view ownerSid, std::string_view groupSid,
                         bool daclProtected, std::uint32_t expectedMask, std::uint8_t expectedFlags,
                         const std::vector<AceEntry>& entries) {
  // Parsed SIDs are compared, not texts, so an alias and the full form of one SID count as equal.
  const platform::Sid user = SidFromString(userSid);
  const platform::Sid owner = SidFromString(ownerSid);
  const platform::Sid group = SidFromString(groupSid);
  // A third entry is refused here whatever it grants, and a zero mask is refused so that entries
  // granting nothing cannot match.
  if (!daclProtected || expectedMask == 0 || entries.size() != 2 || owner != user || group != user) {
    throw WindowsPortableUserStorageError(portable_storage_message::kOwnerGroupOrProtectionChanged);
  }
  const platform::Sid localSystem = platform::LocalSystemSid();
  // Order is free: user then SYSTEM passes, and so does SYSTEM then user; two user entries throw
  // at the second.
  bool userSeen = false;
  bool systemSeen = false;
  for (const AceEntry& entry : entries) {
    const platform::Sid sid = SidFromString(entry.sid);
    // Equality, not a subset test: fewer rights or one extra flag is refused as well. It runs
    // before the SID is compared, so a stranger's entry with another mask is reported as a mask
    // change.
    if (!entry.allowed || entry.mask != expectedMask || entry.flags != expectedFlags) {
      throw WindowsPortableUserStorageError(portable_storage_message::kMaskOrFlagsChanged);
    }
    if (sid == user) {
      if (userSeen) {
        throw WindowsPortableUserStorageError(portable_storage_message::kUserAceDuplicated);
      }
      userSeen = true;
    } else if (sid != localSystem) {
      throw WindowsPortableUserStorageError(portable_storage_message::kGrantsAnotherPrincipal);
    } else if (systemSeen) {
      throw WindowsPortableUserStorageError(portable_storage_message::kSystemAceDuplicated);
    } else {
      systemSeen = true;
    }
  }
  if (!userSeen || !systemSeen) {
    throw WindowsPortableUserStorageError(portable_storage_message::kDaclIncomplete);
  }
}

void AuditExactUserDescriptor(const platform::SecurityDescriptor& descriptor, const platform::Sid& userSid,
                              bool directory) {
  // These are dereferenced below, so this check comes first. An empty DACL passes it and fails
  // later on the entry count.
  if (!descriptor.owner || !descriptor.group || !descriptor.dacl) {
    throw WindowsPortableUserStorageError(portable_storage_message::kReadbackFailed);
  }
  std::vector<AceEntry> entries;
  for (const platform::Ace& ace : *descriptor.dacl) {
    // An entry of a type other than accessAllowed is passed on as not allowed, which
    // VerifyExactUserAces refuses.
    entries.push_back(AceEntry{.sid = SidTextOrRefuse(ace.sid),
                               .mask = ace.mask,
                               .flags = ace.flags,
                               .allowed = ace.type == platform::AceType::accessAllowed});
  }
  const std::string group = SidTextOrRefuse(*descriptor.group);
  const std::string owner = SidTextOrRefuse(*descriptor.owner);
  const std::string user = SidTextOrRefuse(userSid);
  VerifyExactUserAces(user, owner, group, descriptor.daclProtected, kExactUserMask,
                      directory ? kExactUserDirectoryFlags : 0, entries);
}

void AuditExactUserSecurity(const platform::FileHandle& handle, const platform::Sid& userSid,
                            bool directory) {
  platform::SecurityDescriptor descriptor;
  if (platform::ReadSecurityDescriptor(handle.descriptor(), descriptor, platform::SystemUserAccounts()) !=
      0) {
    throw WindowsPortableUserStorageError(portable_storage_message::kReadbackFailed);
  }
  AuditExactUserDescriptor(descriptor, userSid, directory);
}

platform::FileHandle MakeAtomicDirectorySecurity(const platform::FileHandle& parent,
                                                 std::string_view relativePath,
                                                 const RelativeOpenRequest& request,
                                                 const platform::Sid& userSid, std::string_view userSidText) {
  // The leading true selects the SDDL flags, the open kind and the flags the audit expects, all
  // together.
  return MakeAtomicObject(parent, relativePath, request, userSid, userSidText,
                          {true, portable_storage_message::kDirectoryUserInvalid,
                           portable_storage_message::kDirectorySecurityFailed});
}

platform::FileHandle MakeAtomicFileSecurity(const platform::FileHandle& parent, std::string_view relativePath,
                                            const RelativeOpenRequest& request, const platform::Sid& userSid,
                                            std::string_view userSidText) {
  return MakeAtomicObject(
      parent, relativePath, request, userSid, userSidText,
      {false, portable_storage_message::kFileUserInvalid, portable_storage_message::kFileSecurityFailed});
}

}  // namespace hoistwarden::transactions
