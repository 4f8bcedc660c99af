#include "update_plugin/runner_sha256.h"

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/sha256_hasher.h"

namespace glowmere::runner {
namespace {

// The digest routines raise this type; the plugin reports it as a PlatformError of its own.
class RunnerDigestFailure : public PlatformFailure {
 public:
  explicit RunnerDigestFailure(const std::string& message)
      : PlatformFailure(verna_lift_error_code::kPluginFailure, message) {}
};

}  // namespace

std::string RunnerSha256Hex(std::string_view bytes) {
  return hoistwarden::core::Sha256Hex<RunnerDigestFailure>(
      bytes, hoistwarden::core::Sha256FailureMessages::Uniform("A SHA-256 digest failed."));
}

}  // namespace glowmere::runner
