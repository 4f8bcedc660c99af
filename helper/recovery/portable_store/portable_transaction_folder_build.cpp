/*
 * Publishes a transaction's folder in one step and clears away what interrupted publications left.
 * Publishing builds under a temporary name that carries the writer's tag, lets the caller fill the
 * folder, then renames it to the final name and flushes the generation folder. The sweep lists the
 * same generation folder and removes entries whose tag shows an abandoned writer. The shared
 * prefix ties the two together: a name made with another prefix would not be found by the sweep.
 */
#include "recovery/portable_store/portable_transaction_folder_build.h"

#include <cstring>
#include <exception>
#include <new>

#include "core/helper_event.h"
#include "platform/clock.h"
#include "platform/entry_renamer.h"
#include "platform/file_system_calls.h"
#include "platform/system_log_note.h"
#include "platform/writer_tagged_name.h"
#include "recovery/portable_store/portable_index_directory.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::recovery {
namespace {

// A temporary folder holds at most a record's two slots.
constexpr std::uint64_t kTemporaryFolderEntryLimit = 16;
// Bounds the listing of one generation folder by the sweep.
constexpr std::size_t kGenerationListLimit = 1000000;

void RemoveFolder(const platform::FileHandle& folder) {
  transactions::RemoveTreeRelative(
      folder, {.maxEntries = kTemporaryFolderEntryLimit, .clock = platform::SystemClock()});
}

// Removes the temporary folder of a creation that failed; one that cannot be removed stays for the sweep of
// a later start, and the failure reported is the one that stopped the creation.
void DiscardFolder(const platform::FileHandle& folder) {
  // Nothing derived from std::exception leaves the removal, so the caller's following throw still
  // raises the failure that stopped the creation.
  try {
    RemoveFolder(folder);
  } catch (const std::exception& failure) {
    platform::WriteSystemLogNote(
        core::kHelperEventSource,
        "the folder of a failed transaction creation stays: " + folder.name() + ": " + failure.what());
  }
}

}  // namespace

void PublishTransactionFolder(const platform::FileHandle& generation, std::string_view name,
                              const platform::Sid& userSid, std::string_view userSidString,
                              const std::function<void(const platform::FileHandle& folder)>& fill) {
  // Refuses a taken name before anything is built. The name can still appear later, so the rename
  // below has the final say.
  if (transactions::OpenRelativeChecked(generation, name)) {
    ThrowPortableIndexError(portable_index_message::kComponentExists);
  }
  std::string temporary;
  if (const int error = platform::NewWriterTaggedName(kTransactionFolderBuildPrefix, temporary)) {
    ThrowPortableIndexError(portable_index_message::kTransactionDirectoryUnavailable, error);
  }
  // createNew refuses a temporary name that is already taken, so `fill` starts in a folder made by
  // this call.
  platform::FileHandle folder = OpenPortableIndexDirectory(
      generation, temporary, IndexDirectoryDisposition::createNew, userSid, userSidString);
  try {
    fill(folder);
  } catch (const std::exception&) {
    DiscardFolder(folder);
    throw;
  }
  try {
    // The false forbids replacing: when two creators race for one id, the first rename wins and
    // the other fails here.
    transactions::RenameRelativeByHandle(folder, generation, name, false, platform::SystemEntryRenamer(),
                                         platform::SystemClock());
  } catch (const std::exception&) {
    DiscardFolder(folder);
    // The rename's own error does not say why it failed, so the name is probed again. If it exists
    // now, another creator took the id; otherwise the original failure is passed on.
    if (transactions::OpenRelativeChecked(generation, name)) {
      ThrowPortableIndexError(portable_index_message::kTransactionIdExists);
    }
    throw;
  }
  // Makes the rename durable; it comes after `fill`, which is responsible for what lies inside the
  // folder.
  transactions::FlushHandle(generation);
}

AbandonedTransactionFolders RemoveAbandonedTransactionFolders(
    const platform::FileHandle& generation) noexcept {
  AbandonedTransactionFolders folders;
  try {
    std::vector<std::string> names;
    if (const int error =
            platform::ListDirectoryNames(generation.descriptor(), kGenerationListLimit, names)) {
      // The "." stands for the generation folder itself, as opposed to an entry in it.
      folders.refused.push_back(std::string(".: ") + std::strerror(error));
      return folders;
    }
    for (const std::string& name : names) {
      // Anything but a clear true keeps the entry, so published transactions and the folders of
      // running builders are passed over.
      if (platform::WriterTaggedNameAbandoned(name, kTransactionFolderBuildPrefix) != true) {
        continue;
      }
      // Each entry has its own try, so one folder that cannot be removed does not keep the sweep
      // from the rest.
      try {
        RemoveFolder(transactions::OpenListedEntry(
            generation, name, {.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory}));
        // Noted only after the removal succeeded, so a name lands in one list or the other.
        folders.removed.push_back(name);
      } catch (const std::exception& failure) {
        folders.refused.push_back(name + ": " + failure.what());
      }
    }
    // One flush covers all removals, and a sweep that removed nothing writes nothing.
    if (!folders.removed.empty()) {
      transactions::FlushHandle(generation);
    }
  } catch (const std::exception& failure) {
    // A failed flush also ends here, so the result can hold removed names together with a refusal
    // for ".".
    folders.refused.push_back(std::string(".: ") + failure.what());
  }
  return folders;
}

void RemoveAndLogAbandonedTransactionFolders(const platform::FileHandle& generation) noexcept {
  const AbandonedTransactionFolders folders = RemoveAbandonedTransactionFolders(generation);
  try {
    for (const std::string& name : folders.removed) {
      platform::WriteSystemLogNote(core::kHelperEventSource,
                                   "removed " + name +
                                       " of the per-user transaction store, left by an interrupted "
                                       "transaction creation");
    }
    for (const std::string& refusal : folders.refused) {
      platform::WriteSystemLogNote(
          core::kHelperEventSource,
          "what an interrupted transaction creation left in the per-user store cannot be removed: " +
              refusal);
    }
  } catch (const std::bad_alloc&) {
    // A fixed text, because memory ran out while a longer message was being put together; the
    // sweep itself is already finished.
    platform::WriteSystemLogNote(core::kHelperEventSource, "per-user store leftovers removed, not logged");
  }
}

}  // namespace hoistwarden::recovery
