#include "platform/registry_subkey.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"

namespace hoistwarden::platform {

int OpenRegistrySubkey(const OwnedRegKey& parent, std::string_view name, OwnedRegKey& key) {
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
  key = OwnedRegKey(std::move(opened));
  return 0;
}

int IsRegistrySubkeyOf(const OwnedRegKey& key, const OwnedRegKey& parent, bool& below) {
  OwnedHandle above;
  if (const int error = OpenContainingDirectory(key.get(), above)) {
    return error;
  }
  FileStatus aboveStatus;
  FileStatus parentStatus;
  if (const int error = StatDescriptor(above.get(), aboveStatus)) {
    return error;
  }
  if (const int error = StatDescriptor(parent.get(), parentStatus)) {
    return error;
  }
  below = aboveStatus.device == parentStatus.device && aboveStatus.inode == parentStatus.inode &&
          aboveStatus.birthNanoseconds == parentStatus.birthNanoseconds;
  return 0;
}

int FlushRegistryKey(const OwnedRegKey& key) {
  return SyncDescriptor(key.get());
}

}  // namespace hoistwarden::platform
