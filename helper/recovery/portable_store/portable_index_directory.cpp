/*
 * Opens or creates one folder of the per-user store and hands it out only after its kind and its
 * security have been checked. A probe of the name picks the path: an existing folder is opened and
 * verified, a missing one is created, verified and flushed into its parent. With openOrCreate,
 * each path falls back to the other when another process creates or removes the folder between two
 * steps.
 */
#include "recovery/portable_store/portable_index_directory.h"

#include <exception>

#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/exact_user_security.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::recovery {
namespace {

constexpr transactions::RelativeOpenRequest kFolderOpen{.access = platform::OpenAccess::read};

void VerifyIndexDirectory(const platform::FileHandle& folder, const platform::Sid& userSid) {
  // The kind is judged on the open handle, not on the name, so the folder checked is the one the
  // caller receives.
  if (!transactions::QueryFileIdentityRejectingLinks(folder).directory) {
    ThrowPortableIndexError(portable_index_message::kComponentNotDirectory);
  }
  transactions::AuditExactUserSecurity(folder, userSid, true);
}

platform::FileHandle OpenAndVerify(const platform::FileHandle& parent, std::string_view name,
                                   const platform::Sid& userSid) {
  platform::FileHandle folder = transactions::OpenRelativeNt(parent, name, kFolderOpen);
  VerifyIndexDirectory(folder, userSid);
  return folder;
}

platform::FileHandle Create(const platform::FileHandle& parent, std::string_view name,
                            IndexDirectoryDisposition disposition, const platform::Sid& userSid,
                            std::string_view userSidString) {
  platform::FileHandle folder;
  try {
    // Creation and security are one call, and the same open request as for an existing folder
    // gives both kinds of handle equal access.
    folder = transactions::MakeAtomicDirectorySecurity(parent, name, kFolderOpen, userSid, userSidString);
  } catch (const std::exception&) {
    // Another process of the user created it first: its folder is as good as ours once verified.
    if (disposition == IndexDirectoryDisposition::openOrCreate &&
        transactions::OpenRelativeChecked(parent, name)) {
      return OpenAndVerify(parent, name, userSid);
    }
    throw;
  }
  VerifyIndexDirectory(folder, userSid);
  // The new name is an entry of the parent, so the parent is what must reach the disk; opening an
  // existing folder skips this.
  transactions::FlushHandle(parent);
  return folder;
}

}  // namespace

platform::FileHandle OpenPortableIndexDirectory(const platform::FileHandle& parent, std::string_view name,
                                                IndexDirectoryDisposition disposition,
                                                const platform::Sid& userSid,
                                                std::string_view userSidString) {
  // Without this check a value such as 7 cast to the enum would behave like openOrCreate below.
  if (disposition != IndexDirectoryDisposition::openExisting &&
      disposition != IndexDirectoryDisposition::createNew &&
      disposition != IndexDirectoryDisposition::openOrCreate) {
    ThrowPortableIndexError(portable_index_message::kDispositionInvalid);
  }
  if (!transactions::OpenRelativeChecked(parent, name)) {
    if (disposition == IndexDirectoryDisposition::openExisting) {
      return {};
    }
    return Create(parent, name, disposition, userSid, userSidString);
  }
  if (disposition == IndexDirectoryDisposition::createNew) {
    ThrowPortableIndexError(portable_index_message::kComponentExists);
  }
  if (disposition == IndexDirectoryDisposition::openExisting) {
    return OpenAndVerify(parent, name, userSid);
  }
  try {
    return OpenAndVerify(parent, name, userSid);
  } catch (const std::exception&) {
    // A folder that vanished between the probe and the open is made anew; anything else stands.
    if (transactions::OpenRelativeChecked(parent, name)) {
      throw;
    }
  }
  // Still openOrCreate here, so a folder that reappears before the creation is opened and verified
  // by Create.
  return Create(parent, name, disposition, userSid, userSidString);
}

}  // namespace hoistwarden::recovery
