#pragma once

#include <string>

namespace glowmere::runner {

// The sealed policy file beside the helper.
inline constexpr std::string_view kHelperPolicyFileName = "verna_lift_helper_policy.json";
inline constexpr std::size_t kMaxHelperPolicyBytes = 1048576;

// What the plugin takes from the helper's policy to bind its requests to it. Whether the policy is
// valid and trusted is the helper's decision; a request built from a bad one is refused there.
struct HelperPolicyBinding {
  std::string policyId;
  std::string applicationPackageId;
  // The application signer the policy names; a protected request carries it as the caller's signer.
  std::string applicationSignerValue;
};

// Reads the policy beside `helperPath` (one final line feed allowed, never through a link). Raises a
// PlatformFailure "helperUnavailable".
HelperPolicyBinding ReadHelperPolicyBinding(const std::string& helperPath);

}  // namespace glowmere::runner
