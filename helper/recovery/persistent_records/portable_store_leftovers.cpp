/*
 * Walks from the user's local application-data folder to the store root and on into each child
 * folder named like a SHA-256 digest, gathering removals and refusals in one result. Both levels
 * are opened with openExisting, so the walk creates nothing. Exceptions are caught at two levels:
 * one raised inside a generation folder becomes a refusal and the loop goes on, while one raised
 * on the way there ends the sweep and returns what was gathered so far.
 */
#include "recovery/persistent_records/portable_store_leftovers.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/text_validators.h"
#include "platform/file_system_calls.h"
#include "recovery/persistent_records/portable_transaction_store.h"
#include "recovery/portable_store/portable_index_directory.h"
#include "transactions/portable_local_app_data.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kStoreRootListLimit = 1000000;

// Sweeps the generation folder `name` of the store root `root`, whose path is `rootPath`, into
// `leftovers`.
void SweepGeneration(const platform::FileHandle& root, const std::string& rootPath, const std::string& name,
                     const PortableIndexUser& user, AbandonedTransactionFolders& leftovers) {
  const std::string path = rootPath + "/" + name;
  try {
    const platform::FileHandle generation = OpenPortableIndexDirectory(
        root, name, IndexDirectoryDisposition::openExisting, user.sid, user.sidString);
    // A generation folder removed since the listing holds nothing to remove.
    if (!generation.valid()) {
      return;
    }
    const AbandonedTransactionFolders swept = RemoveAbandonedTransactionFolders(generation);
    for (const std::string& folder : swept.removed) {
      // The inner sweep names folders relative to the generation folder, so its path goes in front
      // here to make the entry unambiguous across generations.
      leftovers.removed.push_back(path + "/" + folder);
    }
    for (const std::string& refusal : swept.refused) {
      leftovers.refused.push_back(path + "/" + refusal);
    }
  } catch (const std::exception& failure) {
    leftovers.refused.push_back(path + ": " + failure.what());
  }
}

}  // namespace

AbandonedTransactionFolders RemovePortableStoreLeftovers(
    const platform::KnownFolders& knownFolders) noexcept {
  AbandonedTransactionFolders leftovers;
  // The store's name until its path is known.
  std::string place(kPortableStoreRootName);
  try {
    const PortableIndexUser user = ReadPortableIndexUser();
    std::string localAppDataPath;
    // Looking creates nothing: a user without the folders has no store to sweep.
    const platform::FileHandle localAppData = transactions::ResolvePortableLocalAppData(
        knownFolders, &localAppDataPath, transactions::LocalAppDataDisposition::openExisting);
    if (!localAppData.valid()) {
      return leftovers;
    }
    // From here on a failure is reported under the full path; one raised earlier, such as an
    // unreadable user SID, carries only the bare root name.
    place = localAppDataPath + "/" + place;
    const platform::FileHandle root =
        OpenPortableIndexDirectory(localAppData, kPortableStoreRootName,
                                   IndexDirectoryDisposition::openExisting, user.sid, user.sidString);
    if (!root.valid()) {
      return leftovers;
    }
    std::vector<std::string> names;
    if (const int error = platform::ListDirectoryNames(root.descriptor(), kStoreRootListLimit, names)) {
      leftovers.refused.push_back(place + ": " + std::strerror(error));
      return leftovers;
    }
    for (const std::string& name : names) {
      // The name is checked by its form alone, not against a policy, so generation folders that
      // belong to other policies are swept too.
      if (core::IsLowerHexSha256(name)) {
        SweepGeneration(root, place, name, user, leftovers);
      }
    }
  } catch (const std::exception& failure) {
    leftovers.refused.push_back(place + ": " + failure.what());
  }
  return leftovers;
}

}  // namespace hoistwarden::recovery
