/*
 * Turns an absolute path into an open directory handle together with its normal path. The parent
 * is opened by a walk that refuses symbolic links, and the last component is then opened relative
 * to that parent, which is what gives the returned handle its parent and name. The root has
 * neither, so it is opened directly.
 */
#include "transactions/pinned_directory.h"

#include <cerrno>
#include <utility>

#include "core/helper_locator_path.h"
#include "platform/path_walk_calls.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

platform::FileHandle OpenWithoutLinks(const std::string& path) {
  platform::OwnedHandle opened;
  if (const int error = platform::OpenDirectoryWithoutLinks(path, opened); error != 0) {
    // ELOOP is what the walk reports for a symbolic link, so it gets its own error kind; other
    // errors keep their errno.
    if (error == ELOOP) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                        journal_message::kReparsePointRejected, error);
    }
    RaiseWindowsTransactionJournalError(error, journal_message::kRelativeOpenFailed);
  }
  return platform::FileHandle(std::move(opened));
}

}  // namespace

PinnedDirectory PinDirectoryPath(std::string_view absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/') {
    RaiseWindowsTransactionJournalError(EINVAL, journal_message::kRelativePathRejected);
  }
  std::string normal = core::NormalizeHelperLocatorPath(std::string(absolutePath));
  if (normal == "/") {
    platform::FileHandle root = OpenWithoutLinks(normal);
    QueryFileIdentityRejectingLinks(root);
    return {std::move(root), std::move(normal)};
  }
  // For "/srv/data" the cut is 4, giving the parent "/srv" and the entry "data". For "/srv" it is
  // 0 and the substring would be empty, hence the explicit "/".
  const std::size_t cut = normal.rfind('/');
  const platform::FileHandle parent = OpenWithoutLinks(cut == 0 ? "/" : normal.substr(0, cut));
  platform::FileHandle directory = OpenListedEntry(
      parent, normal.substr(cut + 1),
      RelativeOpenRequest{.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory});
  return {std::move(directory), std::move(normal)};
}

}  // namespace hoistwarden::transactions
