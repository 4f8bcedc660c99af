/*
 * Finds the user's local application-data folder and opens it by descending from the file-system
 * root, replacing the held directory handle at each step. The configured path is normalised and
 * split into components before anything below the root is opened. A directory must pass the
 * ownership check before the walk goes below it, so a later component is looked up only in a
 * directory that other users cannot rearrange. The path reported for the final descriptor is then
 * compared with the requested one.
 */
#include "transactions/portable_local_app_data.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/helper_locator_path.h"
#include "platform/access_check.h"
#include "platform/file_security.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_portable_user_storage_error.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr unsigned kCreatedFolderMode = 0700;

// Whether nobody but root and `user` can change the directory's entries (platform/ownership_audit.h);
// the folder itself must belong to the user, and only an ancestor may be a sticky directory.
bool IsPlainDirectory(const platform::FileHandle& handle, std::uint32_t user, bool folder) {
  if (!QueryFileIdentityRejectingLinks(handle).directory) {
    return false;
  }
  platform::AuditedSecurity security;
  // Security that cannot be read counts as a failed check, so the walk never goes on below a
  // directory of unknown ownership.
  if (platform::ReadAuditedSecurity(handle.descriptor(), security) != 0) {
    return false;
  }
  // The uid test is added for the folder itself because the audit also accepts root as an owner,
  // which is enough for an ancestor only.
  return platform::IsOwnerControlledDirectory(security, user, !folder) &&
         (!folder || security.posix.uid == user);
}

// Keeps empty elements so that the caller can refuse them: "home/u/" gives "home", "u" and "", and
// "a//b" gives "a", "" and "b". An empty input gives no elements. The views point into the
// caller's string, which must outlive them.
std::vector<std::string_view> SplitElements(std::string_view relative) {
  std::vector<std::string_view> elements;
  while (!relative.empty()) {
    const std::size_t separator = relative.find('/');
    elements.push_back(relative.substr(0, separator));
    // Without a separator the whole rest is consumed; npos + 1 would wrap to 0 and the loop would
    // never end.
    relative.remove_prefix(separator == std::string_view::npos ? relative.size() : separator + 1);
    if (separator != std::string_view::npos && relative.empty()) {
      elements.emplace_back();
    }
  }
  return elements;
}

// Opens one folder of the walk. One that does not exist is created first, or, with openExisting, is an
// invalid handle.
platform::FileHandle OpenFolder(const platform::FileHandle& parent, std::string_view element,
                                std::uint32_t user, LocalAppDataDisposition disposition) {
  const RelativeOpenRequest open{.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory};
  try {
    return OpenRelativeNoReparse(parent, element, open);
  } catch (const WindowsTransactionJournalError& error) {
    // Only a missing entry may lead to creation; every other error goes to the caller unchanged.
    if (error.code() != ENOENT) {
      throw;
    }
  }
  if (disposition == LocalAppDataDisposition::openExisting) {
    return {};
  }
  // Creation is a second, separate request, so the owner and mode below are applied only to a
  // folder made here, not to one that the first open found.
  RelativeOpenRequest create = open;
  create.disposition = platform::OpenDisposition::createNew;
  create.mode = kCreatedFolderMode;
  platform::FileHandle created = OpenRelativeNoReparse(parent, element, create);
  const std::optional<platform::UserAccount> account = platform::SystemUserAccounts().lookUp(user);
  if (!account ||
      platform::ApplyPosixSecurity(
          created.descriptor(), {.uid = user, .gid = account->primaryGid, .mode = kCreatedFolderMode}) != 0) {
    throw WindowsPortableUserStorageError(portable_storage_message::kLocalAppDataUnavailable);
  }
  return created;
}

}  // namespace

platform::FileHandle ResolvePortableLocalAppData(const platform::KnownFolders& knownFolders,
                                                 std::string* finalPath,
                                                 LocalAppDataDisposition disposition) {
  const std::optional<std::string> known = knownFolders.localAppData();
  if (!known || known->empty()) {
    throw WindowsPortableUserStorageError(portable_storage_message::kLocalAppDataUnavailable);
  }
  // Works on the text alone: "/srv/a/../b" becomes "/srv/b" without a look at the disk. A trailing
  // slash survives, yields an empty last component and is refused below.
  const std::string normal = std::filesystem::path(*known).lexically_normal().native();
  if (!normal.starts_with('/')) {
    throw WindowsPortableUserStorageError(portable_storage_message::kNotOnFixedVolume);
  }
  const std::uint32_t user = platform::CurrentCredentials().uid;

  platform::OwnedHandle root;
  if (platform::OpenFileSystemRoot(root) != 0) {
    throw WindowsPortableUserStorageError(portable_storage_message::kVolumeCannotOpen);
  }
  platform::FileHandle held(std::move(root));
  if (!IsPlainDirectory(held, user, false)) {
    throw WindowsPortableUserStorageError(portable_storage_message::kVolumeNotPlain);
  }

  const std::vector<std::string_view> elements = SplitElements(std::string_view(normal).substr(1));
  // All components are checked before the first is opened, so an invalid one late in the path
  // cannot leave newly created folders behind.
  for (const std::string_view element : elements) {
    if (element.empty() || element == "." || element == ".." ||
        element.find('\\') != std::string_view::npos) {
      throw WindowsPortableUserStorageError(portable_storage_message::kComponentInvalid);
    }
  }
  if (elements.empty()) {
    throw WindowsPortableUserStorageError(portable_storage_message::kPathIncomplete);
  }
  // For "/srv/app/data" the last-component flag is false, false and true, so only "data" is held
  // to the stricter ownership rule. The parent handle is given up once its child is open.
  for (std::size_t index = 0; index < elements.size(); ++index) {
    held = OpenFolder(held, elements[index], user, disposition);
    if (!held.valid()) {
      return held;
    }
    if (!IsPlainDirectory(held, user, index + 1 == elements.size())) {
      throw WindowsPortableUserStorageError(portable_storage_message::kAncestorNotPlain);
    }
  }

  std::string final;
  if (platform::FinalPathOfDescriptor(held.descriptor(), final) != 0 || final.empty()) {
    throw WindowsPortableUserStorageError(portable_storage_message::kFinalPathUnavailable);
  }
  // A directory renamed after it was opened is reported under its new name and no longer matches.
  // Both sides go through the same normalisation, so that only a real difference counts.
  const std::string normalFinal = std::filesystem::path(final).lexically_normal().native();
  if (core::NormalizeHelperLocatorPath(normal) != core::NormalizeHelperLocatorPath(normalFinal)) {
    throw WindowsPortableUserStorageError(portable_storage_message::kRetainedIdentityChanged);
  }
  // Written only after the last check, so a refusal, or a missing folder under openExisting,
  // leaves the caller's string as it was.
  if (finalPath != nullptr) {
    *finalPath = normalFinal;
  }
  return held;
}

}  // namespace hoistwarden::transactions
