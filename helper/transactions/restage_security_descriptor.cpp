/*
 * Turns a restage authority into an SDDL text, derives from it the owner, group and mode for new
 * objects, and checks existing objects against the same text. Creation and verification both go
 * through BuildRestageSecurityDescriptor and CreatedSecurity, so what is applied and what is
 * expected cannot drift apart. The leftover check also accepts the state between creating an
 * object and applying its descriptor.
 */
#include "transactions/restage_security_descriptor.h"

#include <optional>

#include "platform/file_security.h"
#include "platform/sddl.h"
#include "platform/sid.h"
#include "platform/user_account.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::PosixSecurity;
using platform::SecurityDescriptor;

// Owner and group are Administrators (BA). P protects the list from inherited entries, and OICI
// passes each entry on to files and directories. SYSTEM and Administrators get full access, Users
// (BU) read and execute.
constexpr std::string_view kInstallerProtectedSddl =
    "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)";

// Empty when the descriptor cannot be expressed as owner, group and mode for this kind of object.
std::optional<PosixSecurity> CreatedSecurity(const SecurityDescriptor& descriptor, bool directory) {
  return platform::PosixSecurityFromDescriptor(descriptor, directory, true, platform::SystemUserAccounts());
}

// Both descriptors must have a DACL, as it is dereferenced without a check. The sizes are compared
// before the loop, which indexes the actual list by the expected one's positions, so the order of
// entries counts too.
void CompareDescriptors(const SecurityDescriptor& actual, const SecurityDescriptor& expected) {
  if (!actual.daclProtected) {
    RaiseRestageError(restage_message::kDaclNotProtected);
  }
  if (actual.owner != expected.owner || actual.group != expected.group ||
      actual.dacl->size() != expected.dacl->size()) {
    RaiseRestageError(restage_message::kDescriptorChanged);
  }
  for (std::size_t index = 0; index < expected.dacl->size(); ++index) {
    const platform::Ace& left = (*actual.dacl)[index];
    const platform::Ace& right = (*expected.dacl)[index];
    // Requiring an allow entry on the actual side also refuses a deny entry that both lists would
    // share.
    if (left.type != platform::AceType::accessAllowed || left.type != right.type ||
        left.flags != right.flags) {
      RaiseRestageError(restage_message::kAceTypeChanged);
    }
    if (left.mask != right.mask || left.sid != right.sid) {
      RaiseRestageError(restage_message::kAceMaskChanged);
    }
  }
}

}  // namespace

std::string_view RestageAuthorityText(RestageAuthority authority) noexcept {
  return authority == RestageAuthority::installerProtected ? kInstallerProtectedText
                                                           : kPortableExactCallerText;
}

std::string QueryCallerSidString(RestageCaller caller) {
  if (caller == nullptr) {
    RaiseRestageError(restage_message::kCallerUnavailable);
  }
  const std::optional<std::string> text = platform::SidToText(platform::SidOfUser(caller->uid));
  if (!text) {
    RaiseRestageError(restage_message::kCallerSidConversionFailed);
  }
  return *text;
}

std::string BuildRestageSecurityDescriptor(RestageAuthority authority, RestageCaller caller) {
  // Returns before the caller is looked at, so a null caller is fine for this authority.
  if (authority == RestageAuthority::installerProtected) {
    return std::string(kInstallerProtectedSddl);
  }
  const std::string sid = QueryCallerSidString(caller);
  // There is no Users entry here: access goes to SYSTEM and the caller's own SID alone.
  return "O:" + sid + "G:" + sid + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + sid + ")";
}

void RestageCreateSecurityDescriptor::apply(const platform::FileHandle& created, bool directory) const {
  if (platform::ApplyPosixSecurity(created.descriptor(), forObject(directory)) != 0) {
    RaiseRestageError(restage_message::kCreateDescriptorApplyFailed);
  }
}

bool RestageCreateSecurityDescriptor::isLeftoverState(const PosixSecurity& actual) const noexcept {
  const PosixSecurity& applied = forObject(actual.directory);
  // Starts as a copy of the applied security, so owner and group must match in both states and
  // only the mode differs. Under installerProtected a root:root directory passes with 0755 or
  // 0700, but not with 0750.
  PosixSecurity created = applied;
  created.mode = actual.directory ? kPrivateDirectoryMode : kPrivateFileMode;
  return actual == applied || actual == created;
}

RestageCreateSecurityDescriptor BuildRestageCreateSecurityDescriptor(RestageAuthority authority,
                                                                     RestageCaller caller) {
  const std::optional<SecurityDescriptor> parsed =
      platform::ParseSddl(BuildRestageSecurityDescriptor(authority, caller));
  if (!parsed) {
    RaiseRestageError(restage_message::kCreateDescriptorFailed);
  }
  // Both kinds are derived up front, so a descriptor that does not work for one of them fails
  // before anything is created with it.
  const std::optional<PosixSecurity> directory = CreatedSecurity(*parsed, true);
  const std::optional<PosixSecurity> file = CreatedSecurity(*parsed, false);
  if (!directory || !file) {
    RaiseRestageError(restage_message::kCreateDescriptorInvalid);
  }
  return RestageCreateSecurityDescriptor(*directory, *file);
}

void VerifyRestageSecurityDescriptor(const platform::FileHandle& object, RestageAuthority authority,
                                     RestageCaller caller) {
  const std::optional<SecurityDescriptor> parsed =
      platform::ParseSddl(BuildRestageSecurityDescriptor(authority, caller));
  if (!parsed) {
    RaiseRestageError(restage_message::kExpectedDescriptorFailed);
  }
  // The parser can leave these parts unset, and the comparison below relies on them.
  if (!parsed->owner || !parsed->group || !parsed->dacl) {
    RaiseRestageError(restage_message::kExpectedDescriptorIncomplete);
  }
  PosixSecurity actual;
  if (platform::ReadPosixSecurity(object.descriptor(), actual) != 0) {
    RaiseRestageError(restage_message::kReadbackFailed);
  }
  // The object's own kind selects the expected form, so the caller need not say whether it is a
  // directory.
  const std::optional<PosixSecurity> expected = CreatedSecurity(*parsed, actual.directory);
  if (!expected) {
    RaiseRestageError(restage_message::kExpectedDescriptorFailed);
  }
  const platform::UserAccounts& accounts = platform::SystemUserAccounts();
  // Both sides pass through the same derivation and are compared in the same form. This runs
  // before the exact comparison because its messages tell which part differs.
  CompareDescriptors(platform::DeriveSecurityDescriptor(actual, accounts),
                     platform::DeriveSecurityDescriptor(*expected, accounts));
  // The derived form cannot show every bit (a file's owner execute bit); the applied security can.
  if (actual != *expected) {
    RaiseRestageError(restage_message::kDescriptorChanged);
  }
}

void VerifyRestageLeftoverSecurity(const platform::FileHandle& object, RestageAuthority authority,
                                   RestageCaller caller) {
  PosixSecurity actual;
  if (platform::ReadPosixSecurity(object.descriptor(), actual) != 0) {
    RaiseRestageError(restage_message::kReadbackFailed);
  }
  // An object with the applied security already passes isLeftoverState, so the strict check is
  // reached for mismatches and raises the message of the rule that failed.
  if (!BuildRestageCreateSecurityDescriptor(authority, caller).isLeftoverState(actual)) {
    VerifyRestageSecurityDescriptor(object, authority, caller);
  }
}

}  // namespace hoistwarden::transactions
