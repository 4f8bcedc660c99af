#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_reg_key.h"
#include "recovery/persistent_records/persistent_transaction_index.h"

namespace hoistwarden::recovery {

// Who resolves a transaction and relaunches the application, at most once: written by the resolver
// that acquires it, taken over only when that resolver's process is gone, and consumed for good after
// the relaunch attempt. It lives beside the record as the "ResolverClaim" value.
struct PersistentResolverClaim {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::uint64_t resolverProcessId = 0;  // 1 to 4294967295
  std::int64_t resolverProcessStartIdentity = 0;
  std::uint64_t callerProcessId = 0;
  std::int64_t callerProcessStartIdentity = 0;
  std::string claimNonce;  // 43 characters of unpadded base64url
  std::string state;       // "claimed" or "consumed"

  friend bool operator==(const PersistentResolverClaim&, const PersistentResolverClaim&) = default;
};

// Every member of a claim.
inline constexpr std::array<std::string_view, 8> kResolverClaimMembers = {"callerProcessId",
                                                                          "callerProcessStartIdentity",
                                                                          "claimNonce",
                                                                          "resolverProcessId",
                                                                          "resolverProcessStartIdentity",
                                                                          "schemaVersion",
                                                                          "state",
                                                                          "transactionId"};

namespace resolver_claim_state {
inline constexpr std::string_view kClaimed = "claimed";
inline constexpr std::string_view kConsumed = "consumed";
}  // namespace resolver_claim_state

inline constexpr std::size_t kMaxResolverClaimValueBytes = 65536;

// A new claim of this process, with start identity `resolverStartIdentity`, as resolver for the
// caller (`callerProcessId`, `callerStartIdentity`): state "claimed", a fresh 43-character nonce.
PersistentResolverClaim NewResolverClaim(std::string_view transactionId, std::int64_t resolverStartIdentity,
                                         std::uint64_t callerProcessId, std::int64_t callerStartIdentity);

std::string EncodePersistentResolverClaim(const PersistentResolverClaim& claim);
PersistentResolverClaim DecodePersistentResolverClaim(std::string_view text);

// 0 the candidate may be (or already is) the stored claim, 1 another resolver that still runs holds
// it, 2 it was consumed.
int CompareResolverClaims(const std::optional<PersistentResolverClaim>& stored,
                          const PersistentResolverClaim& candidate, bool storedResolverAlive);

// The transaction key's claim; none when it has none. A claim of another transaction is refused.
std::optional<PersistentResolverClaim> ReadResolverClaimValue(const platform::OwnedRegKey& transactionKey,
                                                              std::string_view transactionId);
void WriteResolverClaimValue(const platform::OwnedRegKey& transactionKey,
                             const PersistentResolverClaim& claim);

// Stores the candidate unless another live resolver holds the claim (1) or it was consumed (2); 0 when
// the candidate is the stored claim now. Runs under the record's resolver claim mutex, then the
// transaction's lock.
int AcquireResolverClaim(const PersistentTransactionIndex& index, const PersistentResolverClaim& candidate);

// Marks the stored claim consumed when it is exactly `claim` in state "claimed"; false otherwise.
bool ConsumeResolverClaim(const PersistentTransactionIndex& index, const PersistentResolverClaim& claim);

}  // namespace hoistwarden::recovery
