/*
 * Builds one endpoint record for tests to share, naming the fields it sets. The two digests are 64
 * repeated characters, 'a' for the helper and 'b' for the policy, so they have the length of a
 * SHA-256 in hex and a swap of the two shows in a comparison.
 */
#pragma once

#include <string>

#include "trust/protected_helper_endpoint_record.h"

namespace hoistwarden::testing {

// A valid endpoint record of one helper of one package.
inline trust::ProtectedHelperEndpointRecord SampleEndpointRecord() {
  return trust::ProtectedHelperEndpointRecord{.schemaVersion = 1,
                                              .policyId = "glowmere.policy",
                                              .packageId = "glowmere.app",
                                              .helperServiceId = "glowmere.helper",
                                              .helperPath = "/opt/glowmere/hoistwarden",
                                              .policyPath = "/opt/glowmere/verna_lift_helper_policy.json",
                                              .helperSha256 = std::string(64, 'a'),
                                              .policySha256 = std::string(64, 'b')};
}

}  // namespace hoistwarden::testing
