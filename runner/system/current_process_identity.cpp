/*
 * Collects what identifies the running process: its id, the text of its start identity and the
 * SHA-256 of its executable. The id comes first because the start identity is looked up by it. A
 * step that throws leaves the caller with no partly filled identity.
 */
#include "system/current_process_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/sha256_hasher.h"
#include "platform/file_sha256.h"
#include "platform/owned_handle.h"
#include "platform/process_start_identity.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;

// Takes the error number as an argument, so it serves both calls that return their error and calls
// that leave it in errno.
[[noreturn]] void Unavailable(const std::string& what, int error) {
  throw PlatformFailure(verna_lift_error_code::kCallerIdentityUnavailable,
                        what + ": " + std::strerror(error));
}

}  // namespace

CurrentProcessIdentity ReadCurrentProcessIdentity() {
  CurrentProcessIdentity identity;
  identity.processId = ::getpid();
  std::int64_t start = 0;
  if (const int error = hoistwarden::platform::ReadProcessStartIdentity(identity.processId, start);
      error != 0) {
    Unavailable("The start identity of the running application cannot be read", error);
  }
  identity.startIdentity = hoistwarden::platform::FormatProcessStartIdentity(start);

  // The kernel resolves this link to the executable of the calling process, so no path has to be
  // worked out first. O_CLOEXEC keeps the descriptor out of a program started meanwhile.
  const OwnedHandle image(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (!image.valid()) Unavailable("The running executable cannot be opened", errno);
  shared::Sha256Digest digest;
  if (hoistwarden::platform::Sha256OfFile(image, digest)) {
    Unavailable("The running executable cannot be hashed", EIO);
  }
  identity.executableSha256 = hoistwarden::core::Sha256DigestHex(digest);
  return identity;
}

}  // namespace glowmere::runner
