/*
 * Keeps each per-user transaction in its own folder, below a store root and a generation folder
 * named by a digest of the policy, so a changed policy leads to a different folder. The open step
 * keeps both handles in the store object, and each later method opens the transaction's folder
 * from the generation handle. Record, claim and failure count share one mechanism: a description
 * with slot names, size limit, validator and pair decision, handed to common read and write
 * routines. A transaction must be created before the other writes accept it. Reads and writes do
 * not call the lock method themselves.
 */
#include "recovery/persistent_records/portable_transaction_store.h"

#include <cerrno>
#include <utility>

#include "core/text_validators.h"
#include "platform/access_check.h"
#include "platform/exclusive_lock_wait.h"
#include "platform/file_system_calls.h"
#include "platform/process_credentials.h"
#include "recovery/persistent_records/portable_record_acceptance.h"
#include "recovery/persistent_records/transient_failure_runs.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/portable_store/portable_index_directory.h"
#include "recovery/portable_store/portable_index_text.h"
#include "recovery/portable_store/portable_transaction_folder_build.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "recovery/portable_store/two_slot_durable_file.h"
#include "recovery/portable_store/windows_portable_transaction_store_fault_injector.h"
#include "transactions/portable_local_app_data.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::recovery {
namespace {

// These names are part of the stored layout: with a changed name, the files in folders already
// written would no longer be found.
constexpr std::string_view kRecordName = "record.json";
constexpr std::string_view kRecordNextName = "record.next";
// In bytes: 1 MiB for a record, against 64 KiB for a claim.
constexpr std::uint64_t kRecordLimit = 1048576;
constexpr std::string_view kClaimName = "resolver_claim.json";
constexpr std::string_view kClaimNextName = "resolver_claim.next";
constexpr std::uint64_t kClaimLimit = 65536;

// Gives a SID only for error 0 and throws otherwise, with the token message for codes that have no
// case of their own. The cases have no break, so the switch relies on ThrowPortableIndexError not
// returning. Own process and caller both pass through here, so a failed lookup of the caller gets
// the same messages.
platform::Sid StoreUserSidOf(int error, const platform::CredentialSnapshot& credentials) {
  switch (error) {
    case 0:
      return platform::SidOfUser(credentials.uid);
    case ENODATA:
      ThrowPortableIndexError(portable_index_message::kProcessSidSizeUnavailable);
    case EIO:
      ThrowPortableIndexError(portable_index_message::kProcessSidUnavailable);
    default:
      ThrowPortableIndexError(portable_index_message::kProcessTokenUnavailable);
  }
}

// The id becomes a folder name, so anything but a lower-case version 4 UUID is refused before a
// folder is opened or published; an id such as "../x" stops here.
void RequirePortableTransactionId(std::string_view transactionId) {
  if (!core::IsLowercaseUuid4(transactionId)) {
    ThrowPortableIndexError(portable_index_message::kTransactionIdInvalid);
  }
}

// One length-prefixed item of the binding text: decimal byte length, colon, bytes, line feed.
void AppendItem(std::string& text, std::string_view item) {
  // The length keeps neighbouring items apart: "ab" and "c" give "2:ab", "1:c", while "a" and "bc"
  // give "1:a", "2:bc", so two different lists cannot run together into the same text.
  text += std::to_string(item.size());
  text += ':';
  text += item;
  text += '\n';
}

}  // namespace

// Returns the SID in both forms because the folder checks and the slot files take both. A failed
// credential lookup throws before the text conversion is tried.
PortableIndexUser ReadPortableIndexUser() {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfCurrentProcess(credentials);
  PortableIndexUser user{.sid = StoreUserSidOf(error, credentials), .sidString = {}};
  std::optional<std::string> text = platform::SidToText(user.sid);
  if (!text) {
    ThrowPortableIndexError(portable_index_message::kUserSidConversionFailed);
  }
  user.sidString = std::move(*text);
  return user;
}

// Both SIDs are derived from a process's uid by the same function, so the comparison needs no text
// form. A lookup that fails throws and never counts as a match.
void RequireCallerIsIndexUser(int callerPidfd, const PortableIndexUser& user) {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfProcess(callerPidfd, credentials);
  if (StoreUserSidOf(error, credentials) != user.sid) {
    ThrowPortableIndexError(portable_index_message::kCallerNotCurrentUser);
  }
}

// Gives the digest that names the generation folder. The items go in by fixed order, so changing
// that order, the leading tag or a single value yields another folder name, and transactions
// stored under the old name are then not found through the new one. The order within each list
// counts as well.
std::string ComputePortableIndexBindingSha256(const trust::WindowsHelperPolicy& policy) {
  const trust::WindowsHelperPolicyTexts& texts = policy.texts();
  std::string binding = "portable-index-generation-v2\n";
  for (const std::string* item : {&texts.policyId, &texts.applicationPackageId, &texts.helperServiceId,
                                  &texts.applicationSignerKind, &texts.applicationSignerValue,
                                  &texts.helperSignerKind, &texts.helperSignerValue, &texts.helperSha256}) {
    AppendItem(binding, *item);
  }
  AppendItem(binding, std::to_string(policy.minimumHelperProtocolVersion()));
  // Each list is preceded by its count: two roots write "1:2" and then the two root items. Without
  // it, the last root could pass for the first target class and two different policies could share
  // a digest.
  AppendItem(binding, std::to_string(policy.installRoots().size()));
  for (const std::string& root : policy.installRoots()) {
    AppendItem(binding, PortableIndexWideToUtf8(root));
  }
  AppendItem(binding, std::to_string(policy.allowedTargetClasses().size()));
  for (const std::string& targetClass : policy.allowedTargetClasses()) {
    AppendItem(binding, targetClass);
  }
  AppendItem(binding, std::to_string(policy.releaseRootPublicKeys().size()));
  // A key adds exactly three items and a strategy below exactly two, so the count of entries is
  // enough to mark where each list ends.
  for (const core::ReleaseRootPublicKey& key : policy.releaseRootPublicKeys()) {
    AppendItem(binding, key.keyId);
    AppendItem(binding, key.algorithm);
    AppendItem(binding, key.publicKeyBase64);
  }
  AppendItem(binding, std::to_string(policy.allowedStrategies().size()));
  for (const core::AllowedStrategy& strategy : policy.allowedStrategies()) {
    AppendItem(binding, strategy.strategy);
    AppendItem(binding, strategy.provider);
  }
  return PortableIndexSha256Hex(binding);
}

PortableTransactionFolderStore::PortableTransactionFolderStore(const trust::WindowsHelperPolicy& policy,
                                                               PortableIndexUser user)
    : policy_(policy), user_(std::move(user)) {}

PortableTransactionFolderStore::~PortableTransactionFolderStore() = default;

// Checks the user, the policy and, for a non-negative callerPidfd, the caller before it touches a
// folder. With createIfMissing false, a missing store root or generation folder is no error: the
// store comes back without a generation handle, its reads return nothing and createTransaction
// throws.
std::unique_ptr<PortableTransactionFolderStore> PortableTransactionFolderStore::open(
    const trust::WindowsHelperPolicy& policy, int callerPidfd, bool createIfMissing,
    const platform::KnownFolders& knownFolders) {
  PortableIndexUser user = ReadPortableIndexUser();
  if (!policy.portable()) {
    ThrowPortableIndexError(portable_index_message::kPolicyNotPortable);
  }
  if (callerPidfd >= 0) {
    RequireCallerIsIndexUser(callerPidfd, user);
  }
  std::unique_ptr<PortableTransactionFolderStore> store(
      new PortableTransactionFolderStore(policy, std::move(user)));
  const platform::Sid& sid = store->user_.sid;
  const std::string& sidString = store->user_.sidString;
  const platform::FileHandle localAppData = transactions::ResolvePortableLocalAppData(knownFolders);
  const IndexDirectoryDisposition disposition =
      createIfMissing ? IndexDirectoryDisposition::openOrCreate : IndexDirectoryDisposition::openExisting;
  store->rootFolder_ =
      OpenPortableIndexDirectory(localAppData, kPortableStoreRootName, disposition, sid, sidString);
  if (store->rootFolder_.valid()) {
    // The open does not tell whether it made the folder, so the parent is flushed in either case.
    // Going from parent to child puts the entry for the root on disk before the generation folder
    // is created below it.
    if (createIfMissing) {
      transactions::FlushHandle(localAppData);
    }
    const std::string generation = PortableIndexUtf8ToWide(ComputePortableIndexBindingSha256(policy));
    store->generationFolder_ =
        OpenPortableIndexDirectory(store->rootFolder_, generation, disposition, sid, sidString);
    if (store->generationFolder_.valid() && createIfMissing) {
      transactions::FlushHandle(store->rootFolder_);
    }
    // The sweep does not depend on createIfMissing, so opening a store just to read it can also
    // delete folders left by interrupted builds.
    if (store->generationFolder_.valid()) {
      RemoveAndLogAbandonedTransactionFolders(store->generationFolder_);
    }
  }
  return store;
}

// An invalid handle stands for both a missing generation folder and a missing transaction folder,
// and callers treat the two alike. A malformed id throws even when there is no generation folder.
// With openExisting, a lookup cannot bring a transaction into being.
platform::FileHandle PortableTransactionFolderStore::openTransactionDirectory(
    std::string_view transactionId) {
  RequirePortableTransactionId(transactionId);
  if (!generationFolder_.valid()) {
    return {};
  }
  return OpenPortableIndexDirectory(generationFolder_, PortableIndexUtf8ToWide(transactionId),
                                    IndexDirectoryDisposition::openExisting, user_.sid, user_.sidString);
}

namespace {

// The callbacks own a copy of the id but hold the policy by reference, so the policy must outlive
// the returned description.
TwoSlotDurableFile RecordFile(const platform::FileHandle& folder, const PortableIndexUser& user,
                              const trust::WindowsHelperPolicy& policy, std::string_view transactionId) {
  const std::string id(transactionId);
  return {.folder = folder,
          .primaryName = kRecordName,
          .nextName = kRecordNextName,
          .limit = kRecordLimit,
          .userSid = user.sid,
          .userSidString = user.sidString,
          .validator = [&policy,
                        id](std::string_view text) { ValidatePortableTransactionRecord(policy, id, text); },
          .pairDecision =
              [&policy, id](std::string_view first, std::string_view second) {
                return DecidePortableRecordPair(policy, id, first, second);
              }};
}

// Takes no policy, unlike the record's description: a claim is validated against the transaction
// id alone.
TwoSlotDurableFile ClaimFile(const platform::FileHandle& folder, const PortableIndexUser& user,
                             std::string_view transactionId) {
  const std::string id(transactionId);
  return {
      .folder = folder,
      .primaryName = kClaimName,
      .nextName = kClaimNextName,
      .limit = kClaimLimit,
      .userSid = user.sid,
      .userSidString = user.sidString,
      .validator = [id](std::string_view text) { ValidatePortableResolverClaim(id, text); },
      .pairDecision = [id](std::string_view first,
                           std::string_view second) { return DecidePortableClaimPair(id, first, second); }};
}

// The validator drops the decoded count, since the decoder is called here only for the errors it
// throws on a bad text. By the pair decision a stored 2 may be followed by 2 or 3, but not by 4 or
// 1.
TwoSlotDurableFile TransientFailureRunsFile(const platform::FileHandle& folder, const PortableIndexUser& user,
                                            std::string_view transactionId) {
  const std::string id(transactionId);
  return {.folder = folder,
          .primaryName = kTransientFailureRunsFileName,
          .nextName = kTransientFailureRunsNextName,
          .limit = kMaxTransientFailureRunsBytes,
          .userSid = user.sid,
          .userSidString = user.sidString,
          .validator = [id](std::string_view text) { DecodeTransientFailureRuns(id, text); },
          .pairDecision =
              [id](std::string_view first, std::string_view second) {
                return DecidePortableTransientFailureRunsPair(id, first, second);
              }};
}

// The durable value of the transaction's file that `fileIn` describes for its folder; absent when the
// transaction has no folder.
template <typename FileIn>
std::optional<std::string> ReadTransactionFile(PortableTransactionFolderStore& store,
                                               std::string_view transactionId, const FileIn& fileIn) {
  // The handle stays open until the function returns, so it outlives the description that fileIn
  // builds around it. Errors from the open or the read propagate instead of turning into an absent
  // value.
  const platform::FileHandle folder = store.openTransactionDirectory(transactionId);
  if (!folder.valid()) {
    return std::nullopt;
  }
  DurableReadResult result = ReadTwoSlotDurableFile(fileIn(folder));
  // A folder without this file gives the same answer as no folder, which is normal for a
  // transaction that has no claim or failure count yet.
  if (!result.present) {
    return std::nullopt;
  }
  return std::move(result.text);
}

}  // namespace

// The first record is written inside the callback, as part of building the folder, so an
// interrupted build is a matter for the sweep in open. It needs a generation folder, which open
// makes only when createIfMissing is true.
void PortableTransactionFolderStore::createTransaction(std::string_view transactionId,
                                                       std::string_view recordText) {
  RequirePortableTransactionId(transactionId);
  if (!generationFolder_.valid()) {
    ThrowPortableIndexError(portable_index_message::kTransactionDirectoryUnavailable);
  }
  PublishTransactionFolder(generationFolder_, PortableIndexUtf8ToWide(transactionId), user_.sid,
                           user_.sidString, [&](const platform::FileHandle& folder) {
                             // Checkpoint 0 lies between the folder's creation and the first write
                             // into it.
                             RunStoreCheckpoint(0);
                             WriteTwoSlotDurableFile(RecordFile(folder, user_, policy_, transactionId),
                                                     recordText);
                           });
}

void PortableTransactionFolderStore::updateRecord(std::string_view transactionId,
                                                  std::string_view recordText) {
  const platform::FileHandle folder = openTransactionDirectory(transactionId);
  if (!folder.valid()) {
    ThrowPortableIndexError(portable_index_message::kRecordUnavailable);
  }
  const TwoSlotDurableFile file = RecordFile(folder, user_, policy_, transactionId);
  // A folder alone is not enough: without a present record the update is refused, so this method
  // never writes a first record. The same description serves the check and the write, which keeps
  // both on the same slots and rules.
  if (!ReadTwoSlotDurableFile(file).present) {
    ThrowPortableIndexError(portable_index_message::kRecordUnavailable);
  }
  WriteTwoSlotDurableFile(file, recordText);
}

std::optional<std::string> PortableTransactionFolderStore::readRecord(std::string_view transactionId) {
  return ReadTransactionFile(*this, transactionId, [&](const platform::FileHandle& folder) {
    return RecordFile(folder, user_, policy_, transactionId);
  });
}

std::optional<std::string> PortableTransactionFolderStore::readResolverClaim(std::string_view transactionId) {
  return ReadTransactionFile(*this, transactionId, [&](const platform::FileHandle& folder) {
    return ClaimFile(folder, user_, transactionId);
  });
}

// Requires the folder but neither a record nor an earlier claim, so the first claim is written
// here as well as later ones.
void PortableTransactionFolderStore::writeResolverClaim(std::string_view transactionId,
                                                        std::string_view claimText) {
  const platform::FileHandle folder = openTransactionDirectory(transactionId);
  if (!folder.valid()) {
    ThrowPortableIndexError(portable_index_message::kResolverTransactionUnavailable);
  }
  WriteTwoSlotDurableFile(ClaimFile(folder, user_, transactionId), claimText);
}

std::optional<std::string> PortableTransactionFolderStore::readTransientFailureRuns(
    std::string_view transactionId) {
  return ReadTransactionFile(*this, transactionId, [&](const platform::FileHandle& folder) {
    return TransientFailureRunsFile(folder, user_, transactionId);
  });
}

void PortableTransactionFolderStore::writeTransientFailureRuns(std::string_view transactionId,
                                                               std::string_view countText) {
  const platform::FileHandle folder = openTransactionDirectory(transactionId);
  // The order of the test matters, because the record is read through the folder handle and that
  // must be valid first. A count is stored only beside a present record, while a missing earlier
  // count is fine.
  if (!folder.valid() || !ReadTwoSlotDurableFile(RecordFile(folder, user_, policy_, transactionId)).present) {
    ThrowPortableIndexError(portable_index_message::kRecordUnavailable);
  }
  WriteTwoSlotDurableFile(TransientFailureRunsFile(folder, user_, transactionId), countText);
}

}  // namespace hoistwarden::recovery

namespace hoistwarden::recovery {

// A transaction without a folder yields an empty lock at once, with no wait and no error, so
// callers must tell an empty lock from a held one. Failing to get the lock of an existing folder
// throws instead.
PersistentTransactionLock PortableTransactionFolderStore::lockTransaction(std::string_view transactionId,
                                                                          std::int64_t timeoutMilliseconds) {
  const platform::FileHandle folder = openTransactionDirectory(transactionId);
  if (!folder.valid()) {
    return {};
  }
  // The lock belongs to this open of the folder: a duplicate keeps it after the handle closes, and
  // any other open, in this process or another, waits for it.
  platform::OwnedHandle lock;
  int error = platform::DuplicateDescriptor(folder.descriptor(), lock);
  if (error == 0) {
    error = platform::WaitForExclusiveLock(lock.get(), timeoutMilliseconds, kPersistentLockPollMilliseconds,
                                           platform::SystemClock());
  }
  // A failed duplicate skips the wait and ends up here too; both failures share one message and
  // are told apart by the error code.
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordLockWaitFailed, error);
  }
  // Ownership of the duplicate moves to the returned object, so the lock does not end when the
  // local folder handle closes on return.
  return PersistentTransactionLock(std::move(lock));
}

}  // namespace hoistwarden::recovery
