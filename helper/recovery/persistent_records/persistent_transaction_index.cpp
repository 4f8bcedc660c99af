/*
 * Keeps a record for each transaction, with a count of transient failures beside it, in registry
 * keys or, for a portable policy, in a folder store. The index key's path comes from a digest of
 * the policy's texts, and each transaction is a subkey named by its id. Keys are audited before
 * they are handed on, and records are checked against the index before they are returned. Under a
 * lock the order is lockTransaction, readRecord, writeRecord: the read leaves a verified binding
 * that the write passes to the encoder. PersistentRecoveryContext opens the index on first use and
 * can reopen it without a caller.
 */
#include "recovery/persistent_records/persistent_transaction_index.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "core/helper_event.h"
#include "core/text_validators.h"
#include "platform/access_check.h"
#include "platform/exclusive_lock_wait.h"
#include "platform/process_credentials.h"
#include "platform/registry_key_security.h"
#include "platform/registry_store.h"
#include "platform/registry_subkey.h"
#include "platform/sddl.h"
#include "platform/sid.h"
#include "platform/test_build_hooks.h"
#include "recovery/persistent_records/portable_transaction_store.h"
#include "recovery/persistent_records/transient_failure_runs.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {

using platform::OwnedRegKey;

constexpr std::string_view kRecordValueName = "Record";
// DELETE, WRITE_DAC, WRITE_OWNER, KEY_SET_VALUE, KEY_CREATE_SUB_KEY.
constexpr std::uint32_t kKeyWriteRights = 0xD0006;
constexpr std::size_t kPortableStorageFailureRow = 22;

// The id becomes a subkey name, so it has to be a lowercase UUID before any key is opened or made
// with it; that form has no backslash that could lead to another path.
void RequireTransactionId(std::string_view transactionId) {
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdInvalid);
  }
}

// Steps 3 to 6 of the audit over one descriptor.
void AuditDescriptor(const platform::SecurityDescriptor& descriptor) {
  if (!descriptor.owner || !descriptor.dacl) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexDescriptorUnavailable);
  }
  const platform::Sid system = platform::LocalSystemSid();
  const platform::Sid administrators = platform::AdministratorsSid();
  // A DACL that is not protected could take entries from a parent key, so it is refused here with
  // the same message as a wrong owner.
  if ((*descriptor.owner != system && *descriptor.owner != administrators) || !descriptor.daclProtected) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexOwnerInvalid);
  }
  if (descriptor.dacl->empty()) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexLacksFullControl);
  }
  bool systemFull = false;
  bool administratorsFull = false;
  for (const platform::Ace& ace : *descriptor.dacl) {
    // A deny entry grants nothing, so it cannot break the write rule below.
    if (ace.type == platform::AceType::accessDenied) {
      continue;
    }
    // The checks below understand plain allow entries, so any type other than allow or deny ends
    // the audit instead of being passed over.
    if (ace.type != platform::AceType::accessAllowed) {
      throw WindowsPersistentRecoveryError(persistent_message::kIndexUnsupportedAuthority);
    }
    const bool trusted = ace.sid == system || ace.sid == administrators;
    // One write right is enough to refuse an entry of another account. KEY_READ, 0x20019, shares
    // no bit with 0xD0006 and passes; 0x2001B adds KEY_SET_VALUE, leaves 0x2 and is refused.
    if ((ace.mask & kKeyWriteRights) != 0 && !trusted) {
      throw WindowsPersistentRecoveryError(persistent_message::kIndexUntrustedWrite);
    }
    // Masks are not added up across entries: full control has to stand in a single entry, so two
    // partial entries for the same account do not count as one full entry.
    const bool full = (ace.mask & platform::kKeyAllAccess) == platform::kKeyAllAccess;
    systemFull = systemFull || (ace.sid == system && full);
    administratorsFull = administratorsFull || (ace.sid == administrators && full);
  }
  // Both accounts need their own full entry; one of them alone does not pass.
  if (!systemFull || !administratorsFull) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexLacksFullControl);
  }
}

// Parses the fixed SDDL text and also tries its mapping to a POSIX owner and mode, so a descriptor
// the system's accounts cannot express fails before a key is made. The caller passes the message,
// which tells an index key's failure from a transaction key's.
platform::SecurityDescriptor KeyDescriptor(std::string_view failure) {
  const std::optional<platform::SecurityDescriptor> descriptor = platform::ParseSddl(kPersistentIndexSddl);
  if (!descriptor || !platform::KeyPosixSecurityFromDescriptor(*descriptor, platform::SystemUserAccounts())) {
    throw WindowsPersistentRecoveryError(failure);
  }
  return *descriptor;
}

// A change to any text in the digest gives another path, so records under the earlier path are not
// found through the new one.
std::string IndexKeyPath(const trust::WindowsHelperPolicyTexts& texts) {
  return std::string(kPersistentIndexesKeyPath) + "\\" + PersistentIndexBindingDigest(texts);
}

std::string ReadRecordText(const OwnedRegKey& transactionKey) {
  std::optional<std::string> text =
      ReadPersistentBinaryValue(transactionKey, kRecordValueName, kMaxRecordValueBytes,
                                persistent_message::kIndexValueInvalid, persistent_message::kIndexReadFailed);
  // The record is handed over when the key is created, so a key without one is reported as
  // invalid, not as a missing transaction.
  if (!text) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexValueInvalid);
  }
  return std::move(*text);
}

std::optional<std::string> ReadTransientFailureRunsValue(const OwnedRegKey& transactionKey) {
  return ReadPersistentBinaryValue(
      transactionKey, kTransientFailureRunsValueName, kMaxTransientFailureRunsBytes,
      persistent_message::kTransientFailureRunsInvalid, persistent_message::kIndexReadFailed);
}

// Compares what the record says of itself with where it was found. It also catches a locked read
// whose lock belongs to another transaction, since that record carries another id.
void CheckBinding(const PersistentTransactionRecord& record, std::string_view transactionId,
                  const PersistentTransactionIndex& index) {
  if (record.transactionId != transactionId || record.policyId != index.policyId() ||
      record.packageId != index.packageId()) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexBindingChanged);
  }
  // A separate message tells a changed helper digest from a record that belongs to another
  // transaction, policy or package.
  if (record.helperEndpointIdentitySha256 != index.helperEndpointIdentitySha256()) {
    throw WindowsPersistentRecoveryError(persistent_message::kEndpointBindingChanged);
  }
}

// The caller's credentials, read while it lives; none without a caller.
std::optional<platform::CredentialSnapshot> SnapshotIndexCaller(int callerPidfd) {
  // A negative descriptor means no caller, and the audits then leave out the test of the caller's
  // own access.
  if (callerPidfd < 0) {
    return std::nullopt;
  }
  platform::CredentialSnapshot caller;
  if (platform::CredentialsOfProcess(callerPidfd, caller) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexCallerTokenUnavailable);
  }
  return caller;
}

}  // namespace

// The newlines keep the parts apart: "ab" and "c" give "ab\nc", while "a" and "bc" give "a\nbc".
// The order and separators are part of the index key's path, so changing them would leave existing
// indexes unfound.
std::string PersistentIndexBindingDigest(const trust::WindowsHelperPolicyTexts& texts) {
  return PersistentSha256Hex(texts.policyId + "\n" + texts.applicationPackageId + "\n" +
                             texts.helperServiceId);
}

void AuditPersistentIndexSecurity(const OwnedRegKey& key,
                                  const std::optional<platform::CredentialSnapshot>& caller) {
  platform::RegistryKeySecurity security;
  if (platform::ReadRegistryKeySecurity(key, security) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexDescriptorUnavailable);
  }
  // The stored descriptor alone is what a writer of the key could forge; the real owner and mode alone
  // cannot show the stored one's intent. Both must pass.
  AuditDescriptor(security.stored);
  // The real owner and mode are turned into a descriptor, so the same rules apply to both views of
  // the key.
  AuditDescriptor(platform::DeriveKeySecurityDescriptor(security.real));
  if (!caller) {
    return;
  }
  // Tests this caller's real access, which the two descriptor audits do not look at; a single
  // write bit is enough to refuse the key.
  if ((platform::GrantedAccess(security.real, *caller) & platform::kWriteAccess) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexWritableByCaller);
  }
}

// With `create` the key is made or an existing one opened; without it, a missing index gives an
// invalid key instead of an error, which users must test with valid().
OwnedRegKey OpenPersistentTransactionIndex(const trust::WindowsHelperPolicy& policy,
                                           const std::optional<platform::CredentialSnapshot>& caller,
                                           bool create, const platform::SystemRoots& roots) {
  const std::string path = IndexKeyPath(policy.texts());
  OwnedRegKey key;
  if (create) {
    const platform::SecurityDescriptor descriptor =
        KeyDescriptor(persistent_message::kIndexDaclConstructionFailed);
    bool created = false;
    if (platform::CreateRegistryKey(roots.registry, platform::RegistryView::view64, path, descriptor, key,
                                    created, platform::SystemUserAccounts()) != 0) {
      throw WindowsPersistentRecoveryError(persistent_message::kProtectedIndexUnavailable);
    }
  } else {
    const int error = platform::OpenRegistryKey(roots.registry, platform::RegistryView::view64, path, key);
    // Absence is an ordinary answer here; other errors throw, so an unreadable index is not taken
    // for an empty one.
    if (error == ENOENT) {
      return {};
    }
    if (error != 0) {
      throw WindowsPersistentRecoveryError(persistent_message::kProtectedIndexUnavailable);
    }
  }
  // Runs for new and existing keys alike, whatever `created` says, so an index that was already
  // there gets no lighter check.
  AuditPersistentIndexSecurity(key, caller);
  return key;
}

// Gives none when the transaction has no key and throws on any other failure, including a failed
// audit. Each call opens and audits the key anew.
std::optional<OwnedRegKey> OpenTransactionKey(const OwnedRegKey& indexKey, std::string_view transactionId,
                                              const std::optional<platform::CredentialSnapshot>& caller,
                                              bool /*write*/) {
  RequireTransactionId(transactionId);
  OwnedRegKey key;
  const int error = platform::OpenRegistrySubkey(indexKey, transactionId, key);
  if (error == ENOENT) {
    return std::nullopt;
  }
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionClaimUnavailable, error);
  }
  AuditPersistentIndexSecurity(key, caller);
  return key;
}

OwnedRegKey CreateTransactionKeyExclusive(const OwnedRegKey& indexKey, std::string_view transactionId,
                                          std::string_view recordText,
                                          const std::optional<platform::CredentialSnapshot>& caller) {
  RequireTransactionId(transactionId);
  const platform::SecurityDescriptor descriptor =
      KeyDescriptor(persistent_message::kTransactionDaclConstructionFailed);
  OwnedRegKey key;
  // The record text goes in with the creation of the subkey, not in a later call, because readers
  // treat a key without a record as invalid.
  const int error = platform::CreateRegistrySubkey(
      indexKey, transactionId, descriptor,
      {{std::string(kRecordValueName), platform::kRegBinary, std::string(recordText)}}, key,
      platform::SystemUserAccounts(),
      platform::SubkeyBuildCheckpoints{.made = platform::TestCrashCheckpoint::transactionKeyMade,
                                       .built = platform::TestCrashCheckpoint::transactionKeyBuilt});
  // If the existing key fails its audit, that error is thrown instead of the message that the id
  // exists. If the key has gone by the time it is opened, `error` is still EEXIST and the general
  // claim failure below is thrown.
  if (error == EEXIST) {
    // The existing key is audited before its existence is reported; its record stays untouched.
    if (const std::optional<OwnedRegKey> existing =
            OpenTransactionKey(indexKey, transactionId, caller, false)) {
      throw WindowsPersistentRecoveryError(persistent_message::kTransactionIdExists);
    }
  }
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionClaimFailed, error);
  }
  AuditPersistentIndexSecurity(key, caller);
  return key;
}

// Sorts the outcomes into three: none when the value is absent, `invalid` when its content is
// unusable, and `readFailed` with the error code for other errors. The caller supplies both
// messages, so records and failure counts share this code.
std::optional<std::string> ReadPersistentBinaryValue(const OwnedRegKey& key, std::string_view name,
                                                     std::size_t limit, std::string_view invalid,
                                                     std::string_view readFailed) {
  platform::RegistryValue value;
  const int error = platform::ReadRegistryValue(key, name, limit, value);
  if (error == ENOENT) {
    return std::nullopt;
  }
  // An empty value counts as invalid, not absent, so a blank record or count is not mistaken for
  // one that was never stored.
  if (error == EFBIG || error == EINVAL ||
      (error == 0 && (value.type != platform::kRegBinary || value.bytes.empty()))) {
    throw WindowsPersistentRecoveryError(invalid);
  }
  if (error != 0) {
    throw WindowsPersistentRecoveryError(readFailed, error);
  }
  return std::move(value.bytes);
}

// `verified` is the binding a locked read obtained from the decoder; it is null when the record
// was not read under the same lock.
void WriteRecordValue(const OwnedRegKey& transactionKey, const PersistentTransactionRecord& record,
                      const VerifiedJournalBinding* verified) {
  const std::string text = EncodePersistentTransactionRecord(record, verified);
  const int error = platform::SetRegistryValue(transactionKey, kRecordValueName, platform::kRegBinary, text);
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordFlushFailed, error);
  }
}

// The policy's portable flag picks the store for the object's whole life. When `create` is false
// and the index is missing, construction still succeeds with an invalid registry key: reads then
// find nothing, while writes throw.
PersistentTransactionIndex::PersistentTransactionIndex(const trust::WindowsHelperPolicy& policy,
                                                       int callerPidfd, bool create,
                                                       const platform::SystemRoots& roots)
    : callerPidfd_(callerPidfd),
      portable_(policy.portable()),
      policyId_(policy.texts().policyId),
      packageId_(policy.texts().applicationPackageId),
      helperEndpointIdentitySha256_(policy.helperSha256()),
      roots_(roots) {
  if (portable_) {
    try {
      portableStore_ =
          PortableTransactionFolderStore::open(policy, callerPidfd, create, platform::SystemKnownFolders());
    } catch (const std::exception&) {
      // The user's store could not be opened: reported, then refused with the store's own reason.
      core::ReportHelperEvent(kPortableStorageFailureRow);
      throw;
    }
    return;
  }
  // The snapshot comes first because the audit of the index key needs it. It is kept for the
  // audits of transaction keys, so later calls do not need the caller to be still running.
  caller_ = SnapshotIndexCaller(callerPidfd);
  registryKey_ = OpenPersistentTransactionIndex(policy, caller_, create, roots);
}

PersistentTransactionIndex::~PersistentTransactionIndex() = default;

// A missing store, index key or transaction key gives none. A record that exists but cannot be
// read, decoded or matched to this index throws, so callers can tell "no record" from "bad
// record".
std::optional<PersistentTransactionRecord> PersistentTransactionIndex::readRecord(
    std::string_view transactionId) const {
  RequireTransactionId(transactionId);
  std::optional<std::string> text;
  if (portable_) {
    if (!portableStore_) {
      return std::nullopt;
    }
    text = portableStore_->readRecord(transactionId);
  } else if (registryKey_.valid()) {
    if (std::optional<OwnedRegKey> key = OpenTransactionKey(registryKey_, transactionId, caller_, false)) {
      text = ReadRecordText(*key);
    }
  }
  if (!text) {
    return std::nullopt;
  }
  PersistentTransactionRecord record = DecodePersistentTransactionRecord(*text);
  CheckBinding(record, transactionId, *this);
  return record;
}

void PersistentTransactionIndex::createRecord(const PersistentTransactionRecord& record) const {
  RequireTransactionId(record.transactionId);
  // A new record must already carry version 4 and is not converted: version 3 is refused here,
  // whereas writeRecord would store it as 4.
  if (record.schemaVersion != 4) {
    throw WindowsPersistentRecoveryError(persistent_message::kNewRecordSchemaInvalid);
  }
  if (portable_) {
    if (!portableStore_) {
      throw WindowsPersistentRecoveryError(persistent_message::kPortableIndexUnavailable);
    }
    portableStore_->createTransaction(record.transactionId, EncodePersistentTransactionRecord(record));
    return;
  }
  if (!registryKey_.valid()) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexUnavailable);
  }
  const OwnedRegKey key = CreateTransactionKeyExclusive(registryKey_, record.transactionId,
                                                        EncodePersistentTransactionRecord(record), caller_);
  // The index key is flushed after the subkey is made, and success is reported only after that. On
  // failure the subkey is not removed here, so a throw does not mean that nothing was created.
  if (platform::TestFailureAt(platform::TestFailurePoint::transactionIndexFlush) != 0 ||
      platform::FlushRegistryKey(registryKey_) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionClaimFlushFailed);
  }
}

void PersistentTransactionIndex::writeRecord(const PersistentTransactionRecord& record) const {
  PersistentTransactionRecord written = record;
  // An update raises an older record to the current schema in a copy; the caller's record keeps
  // its version.
  written.schemaVersion = 4;
  if (portable_) {
    if (!portableStore_) {
      throw WindowsPersistentRecoveryError(persistent_message::kPortableIndexUnavailable);
    }
    portableStore_->updateRecord(written.transactionId, EncodePersistentTransactionRecord(written));
    return;
  }
  if (!registryKey_.valid()) {
    throw WindowsPersistentRecoveryError(persistent_message::kIndexUnavailable);
  }
  const std::optional<OwnedRegKey> key =
      OpenTransactionKey(registryKey_, written.transactionId, caller_, true);
  // An update does not create a missing transaction key; that is left to createRecord, which
  // refuses an id already in use.
  if (!key) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionClaimUnavailable);
  }
  WriteRecordValue(*key, written);
}

// The lock is the transaction's open key, so the record is read straight through it, without
// opening or auditing the key again; lockTransaction did both.
std::optional<PersistentTransactionRecord> PersistentTransactionIndex::readRecord(
    const PersistentTransactionLock& lock, std::string_view transactionId) const {
  // With a portable store or an empty lock this is the plain read, and no verified binding is
  // kept.
  if (portable_ || !lock.valid()) {
    return readRecord(transactionId);
  }
  RequireTransactionId(transactionId);
  // Cleared before the read, so that if reading, decoding or the binding check throws, no binding
  // from an earlier read is left for writeRecord.
  lockedReadBinding_.reset();
  VerifiedJournalBinding verified;
  PersistentTransactionRecord record = DecodePersistentTransactionRecord(ReadRecordText(lock), &verified);
  CheckBinding(record, transactionId, *this);
  // Stored only after the binding check has passed. The descriptor ties the verified binding to
  // this lock.
  lockedReadDescriptor_ = lock.get();
  lockedReadBinding_ = std::move(verified);
  return record;
}

void PersistentTransactionIndex::writeRecord(const PersistentTransactionLock& lock,
                                             const PersistentTransactionRecord& record) const {
  if (portable_ || !lock.valid()) {
    writeRecord(record);
    return;
  }
  RequireTransactionId(record.transactionId);
  PersistentTransactionRecord written = record;
  written.schemaVersion = 4;
  // The binding is used only when it came from a read through this same descriptor; otherwise the
  // encoder gets null. It is not cleared by the write, so further writes under the lock can use it
  // too.
  const bool readUnderLock = lockedReadBinding_ && lockedReadDescriptor_ == lock.get();
  WriteRecordValue(lock, written, readUnderLock ? &*lockedReadBinding_ : nullptr);
}

// Passes an empty lock, so for the registry the transaction key is opened just for this read.
std::int64_t PersistentTransactionIndex::readTransientFailureRuns(std::string_view transactionId) const {
  return readTransientFailureRuns(PersistentTransactionLock(), transactionId);
}

std::int64_t PersistentTransactionIndex::readTransientFailureRuns(const PersistentTransactionLock& lock,
                                                                  std::string_view transactionId) const {
  RequireTransactionId(transactionId);
  std::optional<std::string> text;
  if (portable_) {
    if (portableStore_) {
      text = portableStore_->readTransientFailureRuns(transactionId);
    }
  } else if (lock.valid()) {
    text = ReadTransientFailureRunsValue(lock);
  } else if (registryKey_.valid()) {
    if (const std::optional<OwnedRegKey> key =
            OpenTransactionKey(registryKey_, transactionId, caller_, false)) {
      text = ReadTransientFailureRunsValue(*key);
    }
  }
  // No stored count reads as 0, and so does a transaction that does not exist. A stored text is
  // decoded against the id it was asked for.
  return text ? DecodeTransientFailureRuns(transactionId, *text) : 0;
}

// Unlike the locked writeRecord, this has no unlocked path for the registry: an empty lock throws.
// A read followed by a write of the count should therefore run under one lock.
void PersistentTransactionIndex::writeTransientFailureRuns(const PersistentTransactionLock& lock,
                                                           std::string_view transactionId,
                                                           std::int64_t runs) const {
  const std::string text = EncodeTransientFailureRuns(transactionId, runs);
  if (portable_) {
    if (!portableStore_) {
      throw WindowsPersistentRecoveryError(persistent_message::kPortableIndexUnavailable);
    }
    portableStore_->writeTransientFailureRuns(transactionId, text);
    return;
  }
  // The locked key is the transaction's: the count is set beside the record it holds.
  if (!lock.valid()) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransactionUnavailable);
  }
  const int error =
      platform::SetRegistryValue(lock, kTransientFailureRunsValueName, platform::kRegBinary, text);
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransientFailureRunsFlushFailed, error);
  }
}

// Locks the transaction's own key and returns it, so the result is both the lock and the open key;
// hold it for as long as the work under it lasts. An empty result means there was no index or no
// such transaction. Test it with valid(), because readRecord and writeRecord take an empty lock as
// a request for the unlocked path.
PersistentTransactionLock PersistentTransactionIndex::lockTransaction(
    std::string_view transactionId, std::int64_t timeoutMilliseconds) const {
  RequireTransactionId(transactionId);
  // Descriptor numbers are reused after closing. If an earlier lock had number 7 and the new one
  // gets 7 as well, the old binding would match in writeRecord; clearing it here prevents that.
  lockedReadBinding_.reset();
  if (portable_) {
    if (!portableStore_) {
      throw WindowsPersistentRecoveryError(persistent_message::kPortableIndexUnavailable);
    }
    return portableStore_->lockTransaction(transactionId, timeoutMilliseconds);
  }
  if (!registryKey_.valid()) {
    return {};
  }
  std::optional<OwnedRegKey> key = OpenTransactionKey(registryKey_, transactionId, caller_, true);
  if (!key) {
    return {};
  }
  // The key has been opened and audited before the wait, but its record has not been read. Read it
  // after this returns, since another holder may have changed it meanwhile.
  const int error = platform::WaitForExclusiveLock(key->get(), timeoutMilliseconds,
                                                   kPersistentLockPollMilliseconds, platform::SystemClock());
  if (error != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordLockWaitFailed, error);
  }
  return std::move(*key);
}

PersistentRecoveryContext::PersistentRecoveryContext(const trust::WindowsHelperPolicy& policy,
                                                     const platform::SystemRoots& roots)
    : policy_(policy), roots_(roots) {}

PersistentRecoveryContext::PersistentRecoveryContext(const trust::WindowsHelperPolicy& policy,
                                                     int callerPidfd, const platform::SystemRoots& roots)
    : policy_(policy), callerPidfd_(callerPidfd), roots_(roots) {}

// Opens the index on first use and never creates it. An index found missing is kept as such, so
// later calls return the same object and do not look again. If opening throws, nothing is kept and
// the next call tries again.
PersistentTransactionIndex& PersistentRecoveryContext::ensureIndex() {
  if (!index_) {
    index_.emplace(policy_, callerPidfd_, false, roots_);
  }
  return *index_;
}

// Replaces the index with one opened without a caller, so its audits skip the caller's access
// test. References from an earlier ensureIndex are no longer valid, and later ensureIndex calls
// return this new index.
PersistentTransactionIndex& PersistentRecoveryContext::reopenIndexWithoutCaller() {
  // The old index is dropped first; if the reopening throws, none is left, and the next
  // ensureIndex opens one with the context's own caller descriptor.
  index_.reset();
  index_.emplace(policy_, -1, false, roots_);
  return *index_;
}

}  // namespace hoistwarden::recovery
