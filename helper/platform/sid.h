#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden::platform {

// A security identifier in its binary form: revision 1, the number of sub-authorities (at most 15),
// the 48-bit identifier authority big-endian, then each 32-bit sub-authority little-endian. Two SIDs
// name the same principal exactly when their bytes are equal.
using Sid = std::vector<std::uint8_t>;

bool IsValidSid(const Sid& sid) noexcept;

// Parses "S-1-<authority>(-<sub-authority>)*" (decimal, no sign, no leading zeros, no overflow, at
// most 15 sub-authorities) or one of the aliases "SY", "BA", "BU", "AU". Anything else: nullopt.
std::optional<Sid> SidFromText(std::string_view text);
// The "S-1-..." form of a valid SID; nullopt for an invalid one.
std::optional<std::string> SidToText(const Sid& sid);
// The two-letter alias of a well-known SID ("SY", "BA", "BU", "AU"), which SDDL text uses in place of
// the full form; nullopt for every other SID.
std::optional<std::string_view> SidAlias(const Sid& sid);

// The principals of this system as SIDs. LocalSystem (S-1-5-18) is uid 0 and Administrators
// (S-1-5-32-544) gid 0; Users (S-1-5-32-545) and Authenticated Users (S-1-5-11) are the "others" of a
// mode; any other uid is "S-1-22-1-<uid>" and any other gid "S-1-22-2-<gid>".
Sid LocalSystemSid();
Sid AdministratorsSid();
Sid UsersSid();
Sid AuthenticatedUsersSid();
Sid SidOfUser(std::uint32_t uid);
Sid SidOfGroup(std::uint32_t gid);

enum class PrincipalKind : std::uint8_t {
  localSystem,     // uid 0
  administrators,  // gid 0
  user,            // `id` is the uid
  group,           // `id` is the gid
  others,          // Users, Authenticated Users
  unmapped,        // no principal of this system: a foreign domain, S-1-22-1-0 (root is LocalSystem) ...
};

struct Principal {
  PrincipalKind kind = PrincipalKind::unmapped;
  std::uint32_t id = 0;
};

Principal PrincipalOfSid(const Sid& sid) noexcept;

}  // namespace hoistwarden::platform
