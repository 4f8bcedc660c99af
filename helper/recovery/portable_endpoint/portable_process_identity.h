#pragma once

#include <string>
#include <string_view>

#include "platform/sid.h"

namespace hoistwarden::recovery {

// Who a per-user recovery runs as, and the checks that it is exactly the install's user and not
// elevated. Refusals raise WindowsPortableRecoveryHostError.

struct PortableProcessIdentity {
  platform::Sid userSid;
  std::string userSidText;
  bool elevated = false;     // effective uid 0
  bool localSystem = false;  // the user is LocalSystem (uid 0)
};

PortableProcessIdentity QueryCurrentProcessIdentity();
// The user of the process behind `pidfd` (-1: "portable recovery process token is unavailable").
platform::Sid QueryProcessUserSid(int pidfd);

bool IsLocalSystemSid(const platform::Sid& sid) noexcept;
// An empty or malformed text: "portable recovery SID is invalid".
platform::Sid SidFromStringChecked(std::string_view text);
// Both texts must name the same user, not LocalSystem, and the running process (whose flags the caller
// passes) must be neither elevated nor LocalSystem.
void RequireExactNonElevatedUser(std::string_view sidTextA, std::string_view sidTextB, bool elevated,
                                 bool localSystem);

// Native text is UTF-8, so both conversions are strict checks that return their input: empty or
// ill-formed text is "portable recovery UTF-8 value is invalid" / "portable recovery wide value is invalid".
std::string PortableRecoveryUtf8ToWide(std::string_view text);
std::string PortableRecoveryWideToUtf8(std::string_view text);

}  // namespace hoistwarden::recovery
