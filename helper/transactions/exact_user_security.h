#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/security_descriptor.h"
#include "platform/sid.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::transactions {

// Exact-user security: an object that only its user (and LocalSystem, root) may reach. Its
// descriptor, for the user S, is "O:S" "G:S" "D:P(A;F;FA;;;S)(A;F;FA;;;SY)" with F "OICI" for a
// directory and empty for a file. Here it stands for owner uid:primary gid and mode 0700 (directory)
// or 0600 (file), applied with fchown/fchmod on the new descriptor so that the umask neither widens nor
// narrows it; reading it back derives the descriptor from owner, group, mode and the absence of an
// access ACL (platform/posix_security.h). Every failure raises WindowsPortableUserStorageError;
// failures of the file primitives pass through unchanged.

// The mask and the flags each exact-user entry carries.
inline constexpr std::uint32_t kExactUserMask = platform::kFileAllAccess;
inline constexpr std::uint8_t kExactUserDirectoryFlags =
    platform::kObjectInheritAce | platform::kContainerInheritAce;

// One DACL entry as read back.
struct AceEntry {
  std::string sid;  // "S-1-..."
  std::uint32_t mask = 0;
  std::uint8_t flags = 0;
  bool allowed = false;  // false: a deny entry
};

// The SID of a text ("S-1-..." or an alias such as "SY"); an empty or malformed text raises "SID is
// invalid".
platform::Sid SidFromString(std::string_view text);

// The exact-user SDDL for the user's SID text, which must convert (SidFromString's error otherwise).
std::string BuildExactUserSddl(std::string_view userSid, bool directory);

// Accepts exactly the exact-user form: a protected DACL, a non-zero expected mask, two entries, owner
// and group the user ("owner, group, or protected DACL changed"); then, in order, each entry an allow
// entry with exactly the expected mask and flags ("DACL mask or flags changed"), naming the user
// ("user ACE is duplicated" on the second) or LocalSystem ("SYSTEM ACE is duplicated" on the second),
// nobody else ("DACL grants another principal"); and both present ("exact-user DACL is incomplete").
void VerifyExactUserAces(std::string_view userSid, std::string_view ownerSid, std::string_view groupSid,
                         bool daclProtected, std::uint32_t expectedMask, std::uint8_t expectedFlags,
                         const std::vector<AceEntry>& entries);

// VerifyExactUserAces over a descriptor, with mask FA and flags OI|CI for a directory, none for a
// file. A missing owner, group or DACL raises "security descriptor readback failed", a user SID that
// is not valid "SID conversion failed".
void AuditExactUserDescriptor(const platform::SecurityDescriptor& descriptor, const platform::Sid& userSid,
                              bool directory);

// Reads the security of the open object back (a failed read raises "security descriptor readback
// failed") and audits it with AuditExactUserDescriptor. The handle must be open for data.
void AuditExactUserSecurity(const platform::FileHandle& handle, const platform::Sid& userSid, bool directory);

// Creates a new directory (or file) at `relativePath` below `parent` with the exact-user security and
// audits it before returning its handle. `userSid` and `userSidText` name the same user: the text
// builds the descriptor, the SID audits the result. The request's access and exclusive flag are the
// caller's (a metadata request opens for reading, since owner and mode are applied through the
// descriptor); kind, disposition (always create-new) and mode are set here.
// Refusals: an empty or invalid SID ("atomic directory user is invalid"); a descriptor with no POSIX
// form here, a user without a passwd entry for instance, or owner and mode that cannot be applied to
// the new object ("atomic directory security construction failed"); and the primitive's errors,
// EEXIST for an existing name among them. A failed audit closes the handle; the object stays.
platform::FileHandle MakeAtomicDirectorySecurity(const platform::FileHandle& parent,
                                                 std::string_view relativePath,
                                                 const RelativeOpenRequest& request,
                                                 const platform::Sid& userSid, std::string_view userSidText);
// The same for a regular file, with "atomic file user is invalid" and "atomic file security
// construction failed".
platform::FileHandle MakeAtomicFileSecurity(const platform::FileHandle& parent, std::string_view relativePath,
                                            const RelativeOpenRequest& request, const platform::Sid& userSid,
                                            std::string_view userSidText);

}  // namespace hoistwarden::transactions
