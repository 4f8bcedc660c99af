/*
 * Builds and reads SIDs in their binary form and maps them to text, to Unix ids and back. The
 * bytes are a revision, a sub-authority count, a six-byte big-endian authority, then four
 * little-endian bytes for each sub-authority. `MakeSid` writes that layout; `AuthorityOf` and
 * `SubAuthorityOf` read it without checks, so `IsValidSid` must pass first. uid 0 and gid 0 take
 * the LocalSystem and Administrators SIDs instead of numbered ones.
 */
#include "platform/sid.h"

#include <array>
#include <charconv>

namespace hoistwarden::platform {
namespace {

constexpr std::uint8_t kRevision = 1;
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kMaxSubAuthorities = 15;
// Largest value the six authority bytes can hold.
constexpr std::uint64_t kMaxAuthority = (std::uint64_t{1} << 48) - 1;

constexpr std::uint64_t kNtAuthority = 5;
constexpr std::uint32_t kLocalSystemRid = 18;
constexpr std::uint32_t kAuthenticatedUsersRid = 11;
constexpr std::uint32_t kBuiltinDomainRid = 32;
constexpr std::uint32_t kAdministratorsRid = 544;
constexpr std::uint32_t kUsersRid = 545;
// The authority and first sub-authorities under which uids and gids appear.
constexpr std::uint64_t kUnixAuthority = 22;
constexpr std::uint32_t kUnixUserRid = 1;
constexpr std::uint32_t kUnixGroupRid = 2;

struct Alias {
  std::string_view text;
  // A function rather than a value: the SID is built at run time, and the table can stay
  // constexpr.
  Sid (*sid)();
};
constexpr std::array<Alias, 4> kAliases{{
    {"SY", LocalSystemSid},
    {"BA", AdministratorsSid},
    {"BU", UsersSid},
    {"AU", AuthenticatedUsersSid},
}};

// S-1-5-32-544 becomes 01 02, 00 00 00 00 00 05, 20 00 00 00, 20 02 00 00, since 544 is 0x220.
Sid MakeSid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities) {
  Sid sid{kRevision, static_cast<std::uint8_t>(subAuthorities.size())};
  for (int shift = 40; shift >= 0; shift -= 8) {
    sid.push_back(static_cast<std::uint8_t>(authority >> shift));
  }
  for (const std::uint32_t sub : subAuthorities) {
    for (int shift = 0; shift < 32; shift += 8) {
      sid.push_back(static_cast<std::uint8_t>(sub >> shift));
    }
  }
  return sid;
}

std::uint64_t AuthorityOf(const Sid& sid) noexcept {
  std::uint64_t authority = 0;
  for (std::size_t index = 2; index < kHeaderBytes; ++index) {
    authority = (authority << 8) | sid[index];
  }
  return authority;
}

std::uint32_t SubAuthorityOf(const Sid& sid, std::size_t index) noexcept {
  std::uint32_t value = 0;
  // Runs from byte 3 down to byte 0, because the lowest byte is stored first. The test compares
  // before it decrements, so the unsigned index still reaches 0.
  for (std::size_t byte = 4; byte-- > 0;) {
    value = (value << 8) | sid[kHeaderBytes + index * 4 + byte];
  }
  return value;
}

// One decimal number up to `limit`: digits only, no leading zero unless it is the number 0.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t limit) {
  // Refusing `05` keeps one spelling per number, so two texts cannot name the same SID this way.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // `from_chars` accepts no sign for an unsigned type, and `end` reveals trailing characters, so
  // `-1` and `5x` both fail.
  if (error != std::errc() || end != digits.data() + digits.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool IsValidSid(const Sid& sid) noexcept {
  // The size test comes first because the later ones index into the bytes. With a count of 2 the
  // size must be exactly 16.
  return sid.size() >= kHeaderBytes && sid[0] == kRevision && sid[1] <= kMaxSubAuthorities &&
         sid.size() == kHeaderBytes + 4 * std::size_t{sid[1]};
}

std::optional<Sid> SidFromText(std::string_view text) {
  for (const Alias& alias : kAliases) {
    if (text == alias.text) {
      return alias.sid();
    }
  }
  constexpr std::string_view kPrefix = "S-1-";
  if (!text.starts_with(kPrefix)) {
    return std::nullopt;
  }
  text.remove_prefix(kPrefix.size());
  // `5-32-544` splits into `5`, `32` and `544`: the authority, then the sub-authorities. A doubled
  // or trailing `-` leaves an empty number, which `ParseDecimal` refuses.
  std::vector<std::string_view> numbers;
  for (std::size_t separator = text.find('-'); separator != std::string_view::npos;
       separator = text.find('-')) {
    numbers.push_back(text.substr(0, separator));
    text.remove_prefix(separator + 1);
  }
  numbers.push_back(text);
  if (numbers.size() - 1 > kMaxSubAuthorities) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> authority = ParseDecimal(numbers.front(), kMaxAuthority);
  if (!authority) {
    return std::nullopt;
  }
  Sid sid = MakeSid(*authority, {});
  for (std::size_t index = 1; index < numbers.size(); ++index) {
    const std::optional<std::uint64_t> sub = ParseDecimal(numbers[index], UINT32_MAX);
    if (!sub) {
      return std::nullopt;
    }
    for (int shift = 0; shift < 32; shift += 8) {
      sid.push_back(static_cast<std::uint8_t>(*sub >> shift));
    }
  }
  // `MakeSid` wrote a count of 0, since the sub-authorities were appended afterwards; left so, a
  // SID that has some would fail `IsValidSid`.
  sid[1] = static_cast<std::uint8_t>(numbers.size() - 1);
  return sid;
}

std::optional<std::string> SidToText(const Sid& sid) {
  if (!IsValidSid(sid)) {
    return std::nullopt;
  }
  std::string text = "S-1-" + std::to_string(AuthorityOf(sid));
  for (std::size_t index = 0; index < sid[1]; ++index) {
    text += '-';
    text += std::to_string(SubAuthorityOf(sid, index));
  }
  return text;
}

std::optional<std::string_view> SidAlias(const Sid& sid) {
  for (const Alias& alias : kAliases) {
    if (sid == alias.sid()) {
      return alias.text;
    }
  }
  return std::nullopt;
}

Sid LocalSystemSid() {
  return MakeSid(kNtAuthority, {kLocalSystemRid});
}

Sid AdministratorsSid() {
  return MakeSid(kNtAuthority, {kBuiltinDomainRid, kAdministratorsRid});
}

Sid UsersSid() {
  return MakeSid(kNtAuthority, {kBuiltinDomainRid, kUsersRid});
}

Sid AuthenticatedUsersSid() {
  return MakeSid(kNtAuthority, {kAuthenticatedUsersRid});
}

// uid 1000 becomes S-1-22-1-1000, which `PrincipalOfSid` turns back into user 1000.
Sid SidOfUser(std::uint32_t uid) {
  return uid == 0 ? LocalSystemSid() : MakeSid(kUnixAuthority, {kUnixUserRid, uid});
}

Sid SidOfGroup(std::uint32_t gid) {
  return gid == 0 ? AdministratorsSid() : MakeSid(kUnixAuthority, {kUnixGroupRid, gid});
}

Principal PrincipalOfSid(const Sid& sid) noexcept {
  if (!IsValidSid(sid)) {
    return {};
  }
  const std::uint64_t authority = AuthorityOf(sid);
  // Compared along with the values below, so S-1-5-18-1 is not taken for LocalSystem and no absent
  // sub-authority is read.
  const std::size_t count = sid[1];
  if (authority == kUnixAuthority && count == 2) {
    const std::uint32_t kind = SubAuthorityOf(sid, 0);
    const std::uint32_t id = SubAuthorityOf(sid, 1);
    // Root and its group have their well-known SIDs; a second name for them would let two different
    // texts stand for one principal.
    if (id != 0 && kind == kUnixUserRid) {
      return {PrincipalKind::user, id};
    }
    if (id != 0 && kind == kUnixGroupRid) {
      return {PrincipalKind::group, id};
    }
    return {};
  }
  if (authority != kNtAuthority) {
    return {};
  }
  if (count == 1 && SubAuthorityOf(sid, 0) == kLocalSystemRid) {
    return {PrincipalKind::localSystem, 0};
  }
  // AuthenticatedUsers and Users both map to `others`, so the principal does not tell which SID it
  // came from.
  if (count == 1 && SubAuthorityOf(sid, 0) == kAuthenticatedUsersRid) {
    return {PrincipalKind::others, 0};
  }
  if (count == 2 && SubAuthorityOf(sid, 0) == kBuiltinDomainRid) {
    if (SubAuthorityOf(sid, 1) == kAdministratorsRid) {
      return {PrincipalKind::administrators, 0};
    }
    if (SubAuthorityOf(sid, 1) == kUsersRid) {
      return {PrincipalKind::others, 0};
    }
  }
  return {};
}

}  // namespace hoistwarden::platform
