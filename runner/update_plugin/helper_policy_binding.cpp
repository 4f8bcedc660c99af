/*
 * Takes the path of the install helper, reads the policy file in the same folder and copies three
 * identifiers out of it. Reading and parsing failures both end as kHelperUnavailable: the file
 * reader is handed that code, and JSON errors are translated here.
 */
#include "update_plugin/helper_policy_binding.h"

#include <filesystem>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "system/bounded_file.h"

namespace glowmere::runner {

HelperPolicyBinding ReadHelperPolicyBinding(const std::string& helperPath) {
  const std::string path = (std::filesystem::path(helperPath).parent_path() / kHelperPolicyFileName).string();
  std::string text = ReadBoundedFile(path, kMaxHelperPolicyBytes, verna_lift_error_code::kHelperUnavailable,
                                     "The install helper's policy");
  // Removes one line feed at most: "{}\n" becomes "{}", while "{}\n\n" still reaches the parser
  // with one.
  if (text.ends_with('\n')) text.pop_back();
  try {
    const hoistwarden::JsonValue policy = hoistwarden::ParseJson(text);
    HelperPolicyBinding binding;
    binding.policyId = hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(policy, "policyId"));
    binding.applicationPackageId =
        hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(policy, "applicationPackageId"));
    // The signer sits one level down, so "allowedApplicationSigner" has to be an object with a
    // "value" text.
    binding.applicationSignerValue = hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(
        hoistwarden::RequireJsonMember(policy, "allowedApplicationSigner"), "value"));
    return binding;
  } catch (const hoistwarden::JsonError& error) {
    throw PlatformFailure(verna_lift_error_code::kHelperUnavailable,
                          std::string("The install helper's policy cannot be read: ") + error.what());
  }
}

}  // namespace glowmere::runner
