/*
 * Opens a file by name and accepts it only once its open descriptor proves to be a regular file.
 */
#include "platform/regular_file_open.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system_calls.h"

namespace hoistwarden::platform {

int OpenRegularFileBeneath(int directory, const std::string& name, OwnedHandle& file) {
  if (const int error =
          OpenBeneath(directory, name, OpenAccess::read, OpenKind::nonDirectory, false, 0, file)) {
    return error;
  }
  FileStatus status;
  if (const int error = StatDescriptor(file.get(), status)) {
    return error;
  }
  // Checked on the descriptor, so the object judged is the one that will be read.
  if (!S_ISREG(status.mode)) {
    return EINVAL;
  }
  return ClearNonBlocking(file.get());
}

}  // namespace hoistwarden::platform
