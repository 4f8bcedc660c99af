/*
 * Reads both limits first, so that setrlimit gets the hard limit unchanged and is skipped when the
 * soft one already equals it.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int RaiseDescriptorLimitToHard() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return LastError();
  }
  if (limit.rlim_cur == limit.rlim_max) {
    return 0;
  }
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : LastError();
}

}  // namespace hoistwarden::platform
