/*
 * Lets one process at a time claim the resolution of a transaction and later mark that claim as
 * consumed. A claim is a canonical JSON text, kept in the portable store or as a value of the
 * transaction's registry key, and encoding it also validates it. Acquiring and consuming take the
 * same path: read the record, take the claim mutex and then the transaction lock, read the record
 * again, read the stored claim, decide and write. Acquiring never replaces a consumed claim.
 */
#include "recovery/persistent_records/persistent_resolver_claim.h"

#include <cerrno>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "platform/owned_handle.h"
#include "platform/process_handle.h"
#include "platform/process_start_identity.h"
#include "platform/registry_store.h"
#include "recovery/persistent_records/resolver_claim_mutex.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "trust/helper_policy_services.h"

namespace hoistwarden::recovery {
namespace {

using platform::OwnedRegKey;

constexpr std::string_view kClaimValueName = "ResolverClaim";
constexpr std::uint64_t kMaxClaimProcessId = 4294967295U;

// Zero is refused as well as anything above 32 bits, so the ids of a valid claim fit the signed
// JSON integers without loss.
bool IsClaimProcessId(std::uint64_t id) noexcept {
  return id >= 1 && id <= kMaxClaimProcessId;
}

PersistentResolverClaim ReadClaimMembers(const JsonValue& object) {
  PersistentResolverClaim claim;
  claim.schemaVersion = AsJsonInteger(RequireJsonMember(object, "schemaVersion"));
  claim.transactionId = AsJsonString(RequireJsonMember(object, "transactionId"));
  // A negative number wraps here, so -1 becomes 18446744073709551615. The range check refuses it
  // when DecodePersistentResolverClaim encodes the claim again.
  claim.resolverProcessId =
      static_cast<std::uint64_t>(AsJsonInteger(RequireJsonMember(object, "resolverProcessId")));
  claim.resolverProcessStartIdentity =
      AsJsonInteger(RequireJsonMember(object, "resolverProcessStartIdentity"));
  claim.callerProcessId =
      static_cast<std::uint64_t>(AsJsonInteger(RequireJsonMember(object, "callerProcessId")));
  claim.callerProcessStartIdentity = AsJsonInteger(RequireJsonMember(object, "callerProcessStartIdentity"));
  claim.claimNonce = AsJsonString(RequireJsonMember(object, "claimNonce"));
  claim.state = AsJsonString(RequireJsonMember(object, "state"));
  return claim;
}

PersistentResolverClaim DecodeClaimText(std::string_view text) {
  const JsonValue parsed = ParseJson(text);
  // The text must be exactly what the canonical writer gives for its values, so another spelling
  // of the same claim is refused before its members are read.
  if (SerializeCanonicalJson(parsed) != text) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimNotCanonical);
  }
  const JsonObject& object = AsJsonObject(parsed);
  // The right count together with the presence of each listed name leaves no room for an extra or
  // a missing member.
  bool exact = object.size() == kResolverClaimMembers.size();
  for (const std::string_view name : kResolverClaimMembers) {
    exact = exact && object.contains(name);
  }
  if (!exact) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordFieldsInvalid);
  }
  return ReadClaimMembers(parsed);
}

// Whether the process recorded as the claim's resolver still runs: it must open as a pidfd with the
// recorded start identity. Any doubt counts as alive, so a live resolver never loses its claim.
bool IsResolverAlive(const PersistentResolverClaim& claim) {
  platform::OwnedHandle process;
  return platform::OpenProcessByIdentity(static_cast<std::int64_t>(claim.resolverProcessId),
                                         claim.resolverProcessStartIdentity, process,
                                         platform::SystemProcessStartIdentities()) != ESRCH;
}

// The stored claim of the transaction, read under its locks.
std::optional<PersistentResolverClaim> StoredClaim(const PersistentTransactionIndex& index,
                                                   std::string_view transactionId,
                                                   std::optional<OwnedRegKey>& key, bool& available) {
  // An empty result has two meanings that this flag separates: true means that nothing has been
  // claimed yet, false that there is no transaction key to hold a claim.
  available = true;
  if (PortableTransactionStore* store = index.portableStore()) {
    const std::optional<std::string> text = store->readResolverClaim(transactionId);
    if (!text) {
      return std::nullopt;
    }
    PersistentResolverClaim claim = DecodePersistentResolverClaim(*text);
    // A claim of another transaction is reported through the flag here, while the registry path
    // raises inside ReadResolverClaimValue.
    available = claim.transactionId == transactionId;
    return claim;
  }
  if (index.registryKey().valid()) {
    // The key goes out through the parameter so that StoreClaim writes to the same key the claim
    // was read from.
    key = OpenTransactionKey(index.registryKey(), transactionId, index.caller(), true);
  }
  if (!key) {
    available = false;
    return std::nullopt;
  }
  return ReadResolverClaimValue(*key, transactionId);
}

// Must follow a StoredClaim call that left its flag true: without a portable store the key is
// dereferenced unchecked, and only then is it sure to be filled.
void StoreClaim(const PersistentTransactionIndex& index, const std::optional<OwnedRegKey>& key,
                const PersistentResolverClaim& claim) {
  if (PortableTransactionStore* store = index.portableStore()) {
    store->writeResolverClaim(claim.transactionId, EncodePersistentResolverClaim(claim));
  } else {
    WriteResolverClaimValue(*key, claim);
  }
}

}  // namespace

// Refuses a claim before any text is built unless its schema is 1, its ids, start identities and
// nonce are well formed and its state is claimed or consumed. Several callers use it only for this
// check and drop the text.
std::string EncodePersistentResolverClaim(const PersistentResolverClaim& claim) {
  const bool valid =
      claim.schemaVersion == 1 && core::IsLowercaseUuid4(claim.transactionId) &&
      IsClaimProcessId(claim.resolverProcessId) && IsClaimProcessId(claim.callerProcessId) &&
      claim.resolverProcessStartIdentity > 0 && claim.callerProcessStartIdentity > 0 &&
      core::IsBase64UrlNonce(claim.claimNonce) &&
      (claim.state == resolver_claim_state::kClaimed || claim.state == resolver_claim_state::kConsumed);
  if (!valid) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimInvalid);
  }
  JsonObject members;
  members.emplace("callerProcessId", MakeJsonInteger(static_cast<std::int64_t>(claim.callerProcessId)));
  members.emplace("callerProcessStartIdentity", MakeJsonInteger(claim.callerProcessStartIdentity));
  members.emplace("claimNonce", MakeJsonString(claim.claimNonce));
  members.emplace("resolverProcessId", MakeJsonInteger(static_cast<std::int64_t>(claim.resolverProcessId)));
  members.emplace("resolverProcessStartIdentity", MakeJsonInteger(claim.resolverProcessStartIdentity));
  members.emplace("schemaVersion", MakeJsonInteger(claim.schemaVersion));
  members.emplace("state", MakeJsonString(claim.state));
  members.emplace("transactionId", MakeJsonString(claim.transactionId));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

PersistentResolverClaim DecodePersistentResolverClaim(std::string_view text) {
  // The size is bounded before the parser sees the text.
  if (text.empty() || text.size() > kMaxResolverClaimValueBytes) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimLengthInvalid);
  }
  PersistentResolverClaim claim;
  try {
    claim = DecodeClaimText(text);
  } catch (const JsonError&) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimCorrupt);
  }
  // Encoding again checks the value ranges that decoding leaves open, and equal bytes show that
  // the claim can be written back unchanged.
  if (EncodePersistentResolverClaim(claim) != text) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimEncodingChanged);
  }
  return claim;
}

// Gives 0 when the candidate may take or keep the claim, 1 when another live resolver holds it and
// 2 when it was consumed. A different claim in state claimed gives 1 while its process runs and 0
// once that process is gone.
int CompareResolverClaims(const std::optional<PersistentResolverClaim>& stored,
                          const PersistentResolverClaim& candidate, bool storedResolverAlive) {
  EncodePersistentResolverClaim(candidate);
  if (!stored) {
    return 0;
  }
  EncodePersistentResolverClaim(*stored);
  if (stored->transactionId != candidate.transactionId) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimTransactionChanged);
  }
  // Tested before equality, so a consumed claim gives 2 even to a candidate identical to it.
  if (stored->state == resolver_claim_state::kConsumed) {
    return 2;
  }
  // Asking again with the same claim is no conflict, although its own resolver is of course alive.
  if (*stored == candidate) {
    return 0;
  }
  return storedResolverAlive ? 1 : 0;
}

std::optional<PersistentResolverClaim> ReadResolverClaimValue(const OwnedRegKey& transactionKey,
                                                              std::string_view transactionId) {
  const std::optional<std::string> text =
      ReadPersistentBinaryValue(transactionKey, kClaimValueName, kMaxResolverClaimValueBytes,
                                persistent_message::kClaimValueInvalid, persistent_message::kClaimReadFailed);
  if (!text) {
    return std::nullopt;
  }
  PersistentResolverClaim claim = DecodePersistentResolverClaim(*text);
  // The id inside the claim must match the key it was read from, so a value that belongs to
  // another transaction is refused.
  if (claim.transactionId != transactionId) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimBindingChanged);
  }
  return claim;
}

void WriteResolverClaimValue(const OwnedRegKey& transactionKey, const PersistentResolverClaim& claim) {
  // Encoding first means that an invalid claim raises before the registry is touched.
  const std::string text = EncodePersistentResolverClaim(claim);
  if (platform::SetRegistryValue(transactionKey, kClaimValueName, platform::kRegBinary, text) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimFlushFailed);
  }
}

int AcquireResolverClaim(const PersistentTransactionIndex& index, const PersistentResolverClaim& candidate) {
  EncodePersistentResolverClaim(candidate);
  // The mutex is built from the record, so this first read has to happen without any lock; the
  // second read below confirms it.
  const std::optional<PersistentTransactionRecord> first = index.readRecord(candidate.transactionId);
  if (!first) {
    throw WindowsPersistentRecoveryError(persistent_message::kResolverTransactionUnavailable);
  }
  // Mutex first and transaction lock second, as in ConsumeResolverClaim; opposite orders could
  // make two processes wait for each other. Both are locals, released in reverse order on each way
  // out.
  const ResolverClaimMutex mutex(*first, index.portable(), index.roots());
  const PersistentTransactionLock lock = index.lockTransaction(candidate.transactionId);
  const std::optional<PersistentTransactionRecord> second = index.readRecord(candidate.transactionId);
  // The record may have gone or been replaced before the locks were held. A different nonce means
  // that the mutex was built from a record that is no longer the current one.
  if (!second || second->recoveryReadyNonce != first->recoveryReadyNonce) {
    throw WindowsPersistentRecoveryError(persistent_message::kResolverTransactionBindingChanged);
  }
  std::optional<OwnedRegKey> key;
  bool available = true;
  const std::optional<PersistentResolverClaim> stored =
      StoredClaim(index, candidate.transactionId, key, available);
  if (!available) {
    throw WindowsPersistentRecoveryError(index.portable()
                                             ? persistent_message::kClaimBindingChanged
                                             : persistent_message::kResolverTransactionClaimUnavailable);
  }
  // The process is probed only where the answer matters. For no claim, a consumed one or an
  // identical one, CompareResolverClaims returns before it looks at this value.
  const bool alive = stored && stored->state == resolver_claim_state::kClaimed && *stored != candidate &&
                     IsResolverAlive(*stored);
  const int result = CompareResolverClaims(stored, candidate, alive);
  // Writes only a first claim or a takeover; repeating the stored claim changes nothing. The locks
  // are still held, so another resolver on this path cannot get in between the read and the write.
  if (result == 0 && (!stored || *stored != candidate)) {
    StoreClaim(index, key, candidate);
  }
  return result;
}

// Unlike acquiring, a missing or replaced record gives false and not an error, as does a claim
// that is absent, different or already consumed. An invalid argument still raises.
bool ConsumeResolverClaim(const PersistentTransactionIndex& index, const PersistentResolverClaim& claim) {
  EncodePersistentResolverClaim(claim);
  const std::optional<PersistentTransactionRecord> first = index.readRecord(claim.transactionId);
  if (!first) {
    return false;
  }
  const ResolverClaimMutex mutex(*first, index.portable(), index.roots());
  const PersistentTransactionLock lock = index.lockTransaction(claim.transactionId);
  const std::optional<PersistentTransactionRecord> second = index.readRecord(claim.transactionId);
  if (!second || second->recoveryReadyNonce != first->recoveryReadyNonce) {
    return false;
  }
  std::optional<OwnedRegKey> key;
  bool available = true;
  const std::optional<PersistentResolverClaim> stored =
      StoredClaim(index, claim.transactionId, key, available);
  // The whole claim is compared, nonce included, so a resolver whose claim was taken over cannot
  // consume its successor's.
  if (!available || !stored || *stored != claim || stored->state != resolver_claim_state::kClaimed) {
    return false;
  }
  // Only the state changes, so the stored claim goes on naming the resolver and caller it was made
  // for.
  PersistentResolverClaim consumed = *stored;
  consumed.state = resolver_claim_state::kConsumed;
  StoreClaim(index, key, consumed);
  return true;
}

// Builds a claim for the current process without storing or validating it; AcquireResolverClaim
// does both. Each call draws a new token, so a process that asks again must pass its earlier
// claim: a second new one differs from the stored one and gets 1 while the process lives.
PersistentResolverClaim NewResolverClaim(std::string_view transactionId, std::int64_t resolverStartIdentity,
                                         std::uint64_t callerProcessId, std::int64_t callerStartIdentity) {
  PersistentResolverClaim claim;
  claim.transactionId = transactionId;
  claim.resolverProcessId = platform::CurrentProcessId();
  claim.resolverProcessStartIdentity = resolverStartIdentity;
  claim.callerProcessId = callerProcessId;
  claim.callerProcessStartIdentity = callerStartIdentity;
  claim.claimNonce = trust::GenerateSecureReadyToken();
  claim.state = resolver_claim_state::kClaimed;
  return claim;
}

}  // namespace hoistwarden::recovery
