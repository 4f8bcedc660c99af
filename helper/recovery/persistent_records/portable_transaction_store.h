#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/known_folder.h"
#include "platform/sid.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The durable state of portable installs: per-user folders below the user's local application-data
// folder, every folder and file created with exact-user security and audited on every open, every file
// a two-slot durable file (two_slot_durable_file.h) whose contents the record and claim acceptance
// rules decide (portable_record_acceptance.h).
//
//   <LocalAppData>/verna_lift_portable_transactions_v1/          store root
//     <index binding digest>/<transaction id>/record.json|.next  1 MiB
//                                            /resolver_claim.json|.next  64 KiB
//                                            /transient_failure_runs.json|.next  4 KiB
//     transaction_locators/<transaction id>/locator.json|.next   128 KiB (portable_transaction_locator.h)
//
// The store takes no lock: folder creation is race-safe, writes of one pair are serialized by their
// callers and the two-slot protocol survives a crash at any point. A transaction's folder is published
// with its first record, built under a temporary name in the generation folder that each open of the
// store removes once its builder is gone, as the user's logon does in every generation folder
// (portable_store_leftovers.h). Refusals are the index errors
// (portable_transaction_index_error.h); the file primitives' and exact-user storage errors pass through.

inline constexpr std::string_view kPortableStoreRootName = "verna_lift_portable_transactions_v1";
inline constexpr std::string_view kPortableLocatorAreaName = "transaction_locators";

// The user the helper runs as.
struct PortableIndexUser {
  platform::Sid sid;
  std::string sidString;
};
PortableIndexUser ReadPortableIndexUser();
// The pipe's caller, behind `callerPidfd`, must run as `user` ("caller token is not the current user").
void RequireCallerIsIndexUser(int callerPidfd, const PortableIndexUser& user);

// 64 lower-case hex digits naming the generation folder of a policy: every binding field of the view,
// length-prefixed, after the tag "portable-index-generation-v2".
std::string ComputePortableIndexBindingSha256(const trust::WindowsHelperPolicy& policy);

// The per-user store behind a portable persistent index (PortableTransactionStore, its interface).
class PortableTransactionFolderStore final : public PortableTransactionStore {
 public:
  // Opens (with `createIfMissing`, creates) the root and the generation folder of `policy`, which must
  // be portable, and removes from that folder what transaction creations killed on their way left.
  // `callerPidfd` is the pipe caller's pidfd, or -1 when there is no caller. Without `createIfMissing`
  // nothing is created, and a missing folder makes the transactions below it unavailable or absent.
  static std::unique_ptr<PortableTransactionFolderStore> open(const trust::WindowsHelperPolicy& policy,
                                                              int callerPidfd, bool createIfMissing,
                                                              const platform::KnownFolders& knownFolders);

  PortableTransactionFolderStore(const PortableTransactionFolderStore&) = delete;
  PortableTransactionFolderStore& operator=(const PortableTransactionFolderStore&) = delete;
  ~PortableTransactionFolderStore() override;

  // Creates the transaction's folder with its first record, published together
  // (portable_transaction_folder_build.h).
  void createTransaction(std::string_view transactionId, std::string_view recordText) override;
  void updateRecord(std::string_view transactionId, std::string_view recordText) override;
  std::optional<std::string> readRecord(std::string_view transactionId) override;
  std::optional<std::string> readResolverClaim(std::string_view transactionId) override;
  // Needs the transaction's folder, not its record.
  void writeResolverClaim(std::string_view transactionId, std::string_view claimText) override;
  std::optional<std::string> readTransientFailureRuns(std::string_view transactionId) override;
  // Needs the transaction's record.
  void writeTransientFailureRuns(std::string_view transactionId, std::string_view countText) override;
  // flock of the transaction folder's own open description, waited for up to `timeoutMilliseconds`
  // ("persistent transaction record lock wait failed"); empty when the transaction has no folder.
  PersistentTransactionLock lockTransaction(std::string_view transactionId,
                                            std::int64_t timeoutMilliseconds) override;

  // The transaction's folder, checked like every store folder; empty when it or the generation folder
  // does not exist.
  platform::FileHandle openTransactionDirectory(std::string_view transactionId);

 private:
  PortableTransactionFolderStore(const trust::WindowsHelperPolicy& policy, PortableIndexUser user);

  trust::WindowsHelperPolicy policy_;
  PortableIndexUser user_;
  platform::FileHandle rootFolder_;
  platform::FileHandle generationFolder_;
};

}  // namespace hoistwarden::recovery
