/*
 * Reaches a subkey as a directory opened relative to its parent's descriptor, and flushes a key by
 * syncing that descriptor.
 */
#include "platform/registry_subkey.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_system_calls.h"

namespace hoistwarden::platform {

int OpenRegistrySubkey(const OwnedRegKey& parent, std::string_view name, OwnedRegKey& key) {
  // Keeps the name to one entry directly below the parent; an embedded NUL would cut it short as a
  // C path.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return EINVAL;
  }
  OwnedHandle opened;
  if (const int error = OpenBeneath(parent.get(), std::string(name), OpenAccess::read, OpenKind::directory,
                                    false, 0, opened)) {
    return error;
  }
  if (const int error = ClearNonBlocking(opened.get())) {
    return error;
  }
  // Assigned last, so a failed step leaves the caller's `key` as it was.
  key = OwnedRegKey(std::move(opened));
  return 0;
}

int FlushRegistryKey(const OwnedRegKey& key) {
  return SyncDescriptor(key.get());
}

}  // namespace hoistwarden::platform
