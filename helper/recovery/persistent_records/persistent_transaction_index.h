#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/access_check.h"
#include "platform/owned_reg_key.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_index_defaults.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The durable store of install transactions. A protected index is the registry key
// SOFTWARE\VernaLift\Transactions\<binding digest> (64-bit view), each transaction a subkey named by
// its id with the values "Record", "ResolverClaim" and "TransientFailureRuns"; every key is created with
// kPersistentIndexSddl (root:root 0700 with its ".security" file) and audited whenever it is opened. A
// portable index routes the same operations to the user's portable store. Failures raise
// WindowsPersistentRecoveryError.

inline constexpr std::string_view kPersistentIndexSddl = "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)";
inline constexpr std::size_t kMaxRecordValueBytes = 1048576;
// The key every protected index lies directly below.
inline constexpr std::string_view kPersistentIndexesKeyPath = "SOFTWARE\\VernaLift\\Transactions";

// Held while a transaction's record is read, decided on and written back: no other process changes the
// record meanwhile. Empty when the transaction has no key to lock (it has no record either).
using PersistentTransactionLock = platform::OwnedRegKey;

// The per-user store of a portable index: records and claims as canonical texts, one folder per
// transaction.
class PortableTransactionStore {
 public:
  virtual ~PortableTransactionStore() = default;
  virtual std::optional<std::string> readRecord(std::string_view transactionId) = 0;
  // Refuses a transaction that exists.
  virtual void createTransaction(std::string_view transactionId, std::string_view recordText) = 0;
  virtual void updateRecord(std::string_view transactionId, std::string_view recordText) = 0;
  virtual std::optional<std::string> readResolverClaim(std::string_view transactionId) = 0;
  virtual void writeResolverClaim(std::string_view transactionId, std::string_view claimText) = 0;
  // The transaction's count of runs a passing failure stopped (transient_failure_runs.h).
  virtual std::optional<std::string> readTransientFailureRuns(std::string_view transactionId) = 0;
  virtual void writeTransientFailureRuns(std::string_view transactionId, std::string_view countText) = 0;
  // The exclusive lock of the transaction's folder, waited for up to `timeoutMilliseconds`.
  virtual PersistentTransactionLock lockTransaction(std::string_view transactionId,
                                                    std::int64_t timeoutMilliseconds) = 0;
};

// The lower-case hex SHA-256 of policyId, LF, applicationPackageId, LF, helperServiceId.
std::string PersistentIndexBindingDigest(const trust::WindowsHelperPolicyTexts& texts);

class PersistentTransactionIndex {
 public:
  // Opens (create = false) or creates the index of the policy. `callerPidfd` is the named-pipe caller
  // (-1 for none; borrowed): for a protected index its credentials are read now, while it lives, and
  // every opened key is audited against them. In open mode a missing
  // protected index gives an index without a key.
  PersistentTransactionIndex(const trust::WindowsHelperPolicy& policy, int callerPidfd, bool create,
                             const platform::SystemRoots& roots);
  PersistentTransactionIndex(PersistentTransactionIndex&&) noexcept = default;
  PersistentTransactionIndex& operator=(PersistentTransactionIndex&&) noexcept = default;
  PersistentTransactionIndex(const PersistentTransactionIndex&) = delete;
  PersistentTransactionIndex& operator=(const PersistentTransactionIndex&) = delete;
  ~PersistentTransactionIndex();

  // The record bound to this index, or none when there is no such transaction.
  std::optional<PersistentTransactionRecord> readRecord(std::string_view transactionId) const;
  // The first write of a new transaction (schema 4); its key is created exclusively. A failure may come
  // after the record was published, as CreateTransactionKeyExclusive says.
  void createRecord(const PersistentTransactionRecord& record) const;
  // Rewrites an existing transaction's record, always as schema 4.
  void writeRecord(const PersistentTransactionRecord& record) const;
  // The same two under `lock`, the lock this index's lockTransaction took for the transaction: a
  // protected index reads and writes through the key the lock holds, audited when it was taken, so the
  // record is the locked key's; an empty lock and a portable index go the ways above.
  std::optional<PersistentTransactionRecord> readRecord(const PersistentTransactionLock& lock,
                                                        std::string_view transactionId) const;
  void writeRecord(const PersistentTransactionLock& lock, const PersistentTransactionRecord& record) const;
  // The runs of the transaction that a passing failure stopped, kept beside its record
  // (transient_failure_runs.h); 0 when no count is stored. Under `lock` as the record is read.
  std::int64_t readTransientFailureRuns(std::string_view transactionId) const;
  std::int64_t readTransientFailureRuns(const PersistentTransactionLock& lock,
                                        std::string_view transactionId) const;
  // Replaces the count by `runs` (1 or more) under `lock`, the transaction's lock this index took.
  void writeTransientFailureRuns(const PersistentTransactionLock& lock, std::string_view transactionId,
                                 std::int64_t runs) const;
  // Takes the transaction's lock: every read-decide-write of a record or claim runs under it, so two
  // processes cannot both decide on the same stored state. A resolver claim mutex is always taken
  // before this lock, never after. "persistent transaction record lock wait failed" on time-out.
  PersistentTransactionLock lockTransaction(
      std::string_view transactionId,
      std::int64_t timeoutMilliseconds = kPersistentLockWaitMilliseconds) const;

  bool portable() const noexcept { return portable_; }
  const std::string& policyId() const noexcept { return policyId_; }
  const std::string& packageId() const noexcept { return packageId_; }
  const std::string& helperEndpointIdentitySha256() const noexcept { return helperEndpointIdentitySha256_; }
  // The index key; empty for a portable index and a protected index that does not exist.
  const platform::OwnedRegKey& registryKey() const noexcept { return registryKey_; }
  PortableTransactionStore* portableStore() const noexcept { return portableStore_.get(); }
  int callerPidfd() const noexcept { return callerPidfd_; }
  // The caller's credentials as they were when the protected index was opened: the audit keeps using
  // them once the caller has exited (the helper commits after its caller's exit).
  const std::optional<platform::CredentialSnapshot>& caller() const noexcept { return caller_; }
  const platform::SystemRoots& roots() const noexcept { return roots_; }

 private:
  platform::OwnedRegKey registryKey_;
  std::unique_ptr<PortableTransactionStore> portableStore_;
  int callerPidfd_ = -1;
  std::optional<platform::CredentialSnapshot> caller_;
  bool portable_ = false;
  std::string policyId_;
  std::string packageId_;
  std::string helperEndpointIdentitySha256_;
  platform::SystemRoots roots_;
  // What the last read under a lock verified of the record's journal binding, kept for a write under
  // the same lock (its descriptor): the write of a record with the same binding takes the answer
  // instead of parsing the same journal again. Taking a lock forgets it.
  mutable int lockedReadDescriptor_ = -1;
  mutable std::optional<VerifiedJournalBinding> lockedReadBinding_;
};

// The index key of the policy, created or opened, audited; an empty key when it does not exist in open
// mode.
platform::OwnedRegKey OpenPersistentTransactionIndex(
    const trust::WindowsHelperPolicy& policy, const std::optional<platform::CredentialSnapshot>& caller,
    bool create, const platform::SystemRoots& roots);

// Audits the stored and the real security of an index or transaction key: owned by LocalSystem or
// Administrators, protected, write authority only for those two and full control for both; deny
// entries are accepted. With a caller (its credentials, none for no caller), the caller must not be able
// to write the key: a root caller always can.
void AuditPersistentIndexSecurity(const platform::OwnedRegKey& key,
                                  const std::optional<platform::CredentialSnapshot>& caller);

// The transaction's key, audited; none when it does not exist. `write` only documents the access.
std::optional<platform::OwnedRegKey> OpenTransactionKey(
    const platform::OwnedRegKey& indexKey, std::string_view transactionId,
    const std::optional<platform::CredentialSnapshot>& caller, bool write);

// Creates the transaction's key below the index key with its first record, `recordText`, as its
// "Record" value: the key is published whole, so a reader finds no transaction or one with its record.
// A failure before the publication ("persistent transaction claim failed") leaves no key; one after it
// (the flush of the index key, the audit of the new key) leaves the key with its record, which the
// caller must then end. An existing key is audited, then refused with its record untouched.
platform::OwnedRegKey CreateTransactionKeyExclusive(
    const platform::OwnedRegKey& indexKey, std::string_view transactionId, std::string_view recordText,
    const std::optional<platform::CredentialSnapshot>& caller);

// The REG_BINARY value `name` of 1 to `limit` bytes; none when the key has no such value. Another type,
// an empty value or one beyond the limit raises `invalid`, any other failure `readFailed`.
std::optional<std::string> ReadPersistentBinaryValue(const platform::OwnedRegKey& key, std::string_view name,
                                                     std::size_t limit, std::string_view invalid,
                                                     std::string_view readFailed);

// Encodes the record (with `verified` as EncodePersistentTransactionRecord takes it) and sets it as the
// key's "Record" value (REG_BINARY), flushed.
void WriteRecordValue(const platform::OwnedRegKey& transactionKey, const PersistentTransactionRecord& record,
                      const VerifiedJournalBinding* verified = nullptr);

// The object on which recovery, query and resolution run: a policy, the pipe caller if any with the one
// measurement of its program that the checks of a pipe session share, and the index once it is first
// needed.
class PersistentRecoveryContext {
 public:
  explicit PersistentRecoveryContext(const trust::WindowsHelperPolicy& policy,
                                     const platform::SystemRoots& roots);
  PersistentRecoveryContext(const trust::WindowsHelperPolicy& policy, int callerPidfd,
                            const platform::SystemRoots& roots);

  // Opens the index (open mode) on the first call and keeps it.
  PersistentTransactionIndex& ensureIndex();
  // Opens the index afresh without auditing for the pipe caller, once that caller has exited, and
  // uses it from now on.
  PersistentTransactionIndex& reopenIndexWithoutCaller();
  const trust::WindowsHelperPolicy& policy() const noexcept { return policy_; }
  int callerPidfd() const noexcept { return callerPidfd_; }
  // Filled by the first check that reads the caller's program; a cache, so the checks of a const context
  // may fill it too.
  trust::CallerProgramMeasurement& callerProgram() const noexcept { return callerProgram_; }

 private:
  const trust::WindowsHelperPolicy& policy_;
  int callerPidfd_ = -1;
  mutable trust::CallerProgramMeasurement callerProgram_;
  platform::SystemRoots roots_;
  std::optional<PersistentTransactionIndex> index_;
};

}  // namespace hoistwarden::recovery
