#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "sha256/sha256_stream.h"

namespace hoistwarden::trust {

// The small services of the policy loads that other components use too. Each raises
// WindowsHelperPolicyError.

// The policy file beside the helper, named exactly so.
inline constexpr std::string_view kPolicyFileName = "verna_lift_helper_policy.json";
inline constexpr std::uint64_t kMaximumPolicyBytes = 1048576;

// The comparable form of the directory that holds `path` (NormalizeHelperLocatorPath); never fails.
std::string ComparableParentPath(const std::string& path);

// The running executable's path: readlink of /proc/self/exe.
std::string HelperExecutablePath();

// The content of an open regular policy file of 1 to 1048576 bytes, read in pieces of at most 65536
// bytes, with one final line feed dropped.
std::string ReadBoundedPolicyText(const platform::OwnedHandle& policy);

// The path the kernel reports for an open object (readlink of /proc/self/fd/N).
std::string FinalPolicyPath(const platform::OwnedHandle& handle);

// 32 random bytes as 43 characters of unpadded base64url.
std::string GenerateSecureReadyToken();

shared::Sha256Digest Sha256Bytes(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

// Whole milliseconds since 1970-01-01 UTC.
std::int64_t CurrentUnixTimeMilliseconds();

}  // namespace hoistwarden::trust
