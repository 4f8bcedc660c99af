#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::trust {

// The file names a registered endpoint binds, compared exactly.
inline constexpr std::string_view kHelperExecutableName = "hoistwarden";
inline constexpr std::string_view kHelperPolicyFileName = "verna_lift_helper_policy.json";

// Whether `text` matches ^[a-z0-9](?:[a-z0-9._-]{0,126}[a-z0-9])?$: 1 to 128 lower-case letters, digits,
// dots, underscores and hyphens, beginning and ending with a letter or digit.
bool IsEndpointIdentifier(std::string_view text) noexcept;

// The registered binding of a package's helper and policy. Paths are absolute POSIX paths in UTF-8.
struct ProtectedHelperEndpointRecord {
  std::int64_t schemaVersion = 1;
  std::string policyId;
  std::string packageId;
  std::string helperServiceId;
  std::string helperPath;
  std::string policyPath;
  std::string helperSha256;
  std::string policySha256;

  // Raises WindowsProtectedHelperLocatorError "protected helper endpoint record is invalid" unless:
  // schema 1; the three ids are endpoint identifiers; both digests are 64 lower-case hex digits; both
  // paths absolute and lexically normal; the same directory; the file names "hoistwarden" and
  // "verna_lift_helper_policy.json" exactly.
  void validate() const;

  // The same binding: every field equal, the paths in their comparable form.
  bool sameBinding(const ProtectedHelperEndpointRecord& other) const;

  friend bool operator==(const ProtectedHelperEndpointRecord&,
                         const ProtectedHelperEndpointRecord&) = default;
};

// The canonical JSON text of the eight members; validates first.
std::string SerializeEndpointRecord(const ProtectedHelperEndpointRecord& record);

// The record of a canonical text of exactly the eight members, validated. Raises
// WindowsProtectedHelperLocatorError.
ProtectedHelperEndpointRecord DecodeEndpointRecord(std::string_view text);

}  // namespace hoistwarden::trust
