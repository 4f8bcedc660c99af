#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/access_check.h"
#include "platform/file_handle.h"
#include "platform/posix_security.h"

namespace hoistwarden::transactions {

// Who owns what a restage creates: SYSTEM and Administrators, or SYSTEM and the exact calling user.
enum class RestageAuthority : std::uint8_t { installerProtected = 0, portableExactCaller = 1 };

inline constexpr std::string_view kInstallerProtectedText = "installerProtected";
inline constexpr std::string_view kPortableExactCallerText = "portableExactCaller";

std::string_view RestageAuthorityText(RestageAuthority authority) noexcept;

// The caller is the token snapshot of the named-pipe peer, captured while it was connected; null
// when there is none. Only the portable authority looks at it.
using RestageCaller = const platform::CredentialSnapshot*;

// The string SID of the caller's user ("portable restage caller process is unavailable" for null).
std::string QueryCallerSidString(RestageCaller caller);

// The SDDL text of the restage descriptor: for installerProtected
// "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)", for portableExactCaller
// "O:<S>G:<S>D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;<S>)" with S the caller's SID.
std::string BuildRestageSecurityDescriptor(RestageAuthority authority, RestageCaller caller);

// The descriptor for creating restage objects, as the owner, group and exact mode that creating with
// it applies. The descriptor's rights are applied as written: its execute right reaches files too,
// so an extracted program can run (root:root 0755 for both kinds under installerProtected,
// user:primary group 0700 under portableExactCaller).
class RestageCreateSecurityDescriptor {
 public:
  RestageCreateSecurityDescriptor(platform::PosixSecurity directory, platform::PosixSecurity file)
      : directory_(directory), file_(file) {}

  const platform::PosixSecurity& forObject(bool directory) const noexcept {
    return directory ? directory_ : file_;
  }

  // Whether `actual` is what a restage object of the helper's has from its creation on: this
  // descriptor's security, or the state a restage killed between the create and apply() leaves (a
  // private create's mode, 0700 or 0600, no ACL, with the descriptor's owner and group, which the
  // helper creating it as that owner already gives it).
  bool isLeftoverState(const platform::PosixSecurity& actual) const noexcept;

  // Sets owner, group and mode on a new object through its open descriptor; a failure raises "restage
  // create security descriptor application failed".
  void apply(const platform::FileHandle& created, bool directory) const;

 private:
  platform::PosixSecurity directory_;
  platform::PosixSecurity file_;
};

// Looks the caller up again on every call. "restage create security descriptor construction failed"
// when the text does not parse, "restage create security descriptor is invalid" when Linux cannot
// express it.
RestageCreateSecurityDescriptor BuildRestageCreateSecurityDescriptor(RestageAuthority authority,
                                                                     RestageCaller caller);

// Requires the object (open for data) to carry exactly the restage descriptor: the descriptor derived
// from its owner, group, mode and ACL must equal, entry by entry and in order, the one derived from
// what creation applies, and the owner, group and mode themselves must be those.
void VerifyRestageSecurityDescriptor(const platform::FileHandle& object, RestageAuthority authority,
                                     RestageCaller caller);

// VerifyRestageSecurityDescriptor for a leftover about to be removed: an object in the state creating
// it leaves before its descriptor is applied passes too (isLeftoverState).
void VerifyRestageLeftoverSecurity(const platform::FileHandle& object, RestageAuthority authority,
                                   RestageCaller caller);

}  // namespace hoistwarden::transactions
