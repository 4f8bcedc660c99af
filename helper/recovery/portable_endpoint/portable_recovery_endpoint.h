#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The stable per-user copy of the helper and its sealed policy that finishes or rolls back a portable
// install whose helper died: a host directory in the user's local application-data folder whose name
// is bound by digests to the policy, the helper and the user,
//   <localAppDataPath>/verna_lift_portable_recovery_host_v1/<endpointSha256>/<helperSha256>/
//     hoistwarden, verna_lift_helper_policy.json
// A value computed on demand; refusals raise WindowsPortableRecoveryHostError.

inline constexpr std::string_view kPortableRecoveryHostRootName = "verna_lift_portable_recovery_host_v1";
inline constexpr std::string_view kPortableRecoveryHelperName = "hoistwarden";
inline constexpr std::string_view kPortableRecoveryPolicyName = "verna_lift_helper_policy.json";

struct PortableRecoveryEndpoint {
  std::uint64_t version = 1;
  std::string policyId;
  std::string applicationPackageId;
  std::string userSid;         // "S-1-22-1-<uid>"
  std::string endpointSha256;  // SHA-256 of the binding text (EndpointBindingText)
  std::string helperSha256;
  std::string policySha256;
  std::string localAppDataPath;  // absolute and lexically normal, as ResolvePortableLocalAppData gives it
  std::string hostDirectory;
  std::string helperPath;
  std::string policyPath;

  // The record's own fields must be well formed ("portable recovery endpoint authority is invalid") and
  // its digest and paths must be those they derive ("portable recovery endpoint path binding changed";
  // paths compared in NormalizeComparablePath form).
  void validate() const;
  // The host directory may neither lie within nor contain the stage or the target, which must be
  // absolute ("portable recovery host overlaps a mutation root").
  void requireDisjointFrom(std::string_view stagePath, std::string_view targetPath) const;
  // 1 when the pair is this endpoint's own helper and policy, 0 when it lies clearly elsewhere, 2
  // otherwise (a half match, another file name, a folder overlapping the host directory).
  int classifySource(std::string_view sourceHelperPath, std::string_view sourcePolicyPath) const;
};

// "portable-recovery-host-v1", policy id, package id, helper digest, policy digest and user SID, one
// per line, without a line feed after the SID.
std::string EndpointBindingText(std::string_view policyId, std::string_view applicationPackageId,
                                std::string_view helperSha256, std::string_view policySha256,
                                std::string_view userSid);

PortableRecoveryEndpoint BuildPortableRecoveryEndpoint(std::string_view localAppDataPath,
                                                       const trust::WindowsHelperPolicy& policy,
                                                       std::string_view helperSha256,
                                                       std::string_view policySha256,
                                                       std::string_view userSid);

// The comparison form of a path: lexically normal, trailing separators trimmed except the root's.
// Letter case is kept: "/opt/App" and "/opt/app" are different files here.
std::string NormalizeComparablePath(std::string_view path);

}  // namespace hoistwarden::recovery
