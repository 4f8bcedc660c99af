/*
 * Collects the POSIX security of a key directory's own files by listing its names, skipping
 * subdirectories and reading each remaining entry through an open handle.
 */
#include "platform/registry_key_files.h"

#include <sys/stat.h>

#include <string>

#include "platform/file_security.h"
#include "platform/file_system_calls.h"

namespace hoistwarden::platform {

namespace {

constexpr std::size_t kKeyEntryLimit = 1000000;

}  // namespace

int ReadRegistryKeyFileSecurities(const OwnedRegKey& key, std::vector<PosixSecurity>& files) {
  std::vector<std::string> names;
  if (const int error = ListDirectoryNames(key.get(), kKeyEntryLimit, names)) {
    return error;
  }
  // Old contents survive a failed listing, but a later failure returns with only the files read so
  // far, so `files` counts only when the result is 0.
  files.clear();
  for (const std::string& name : names) {
    FileStatus status;
    if (const int error = StatEntry(key.get(), name, status)) {
      return error;
    }
    if (S_ISDIR(status.mode)) {
      continue;
    }
    OwnedHandle file;
    if (const int error =
            OpenBeneath(key.get(), name, OpenAccess::read, OpenKind::nonDirectory, false, 0, file)) {
      return error;
    }
    PosixSecurity security;
    if (const int error = ReadPosixSecurity(file.get(), security)) {
      return error;
    }
    files.push_back(security);
  }
  return 0;
}

}  // namespace hoistwarden::platform
