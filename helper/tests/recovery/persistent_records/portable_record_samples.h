/*
 * Builds the fixed inputs that tests of the portable transaction store share: a policy, a schema 4
 * transaction record and a resolver claim. Record and claim each come in two layers: one function
 * collects the JSON members and another turns them into canonical text, so a caller can alter
 * single members before serialising. The defaults agree across the builders on package, policy id,
 * caller identity and nonce, and the parameters change one chosen value at a time.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "transactions/journal_record_samples.h"
#include "trust/helper_policy_services.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::testing {

// Parentheses select the count-and-character constructor and give 64 letters, the length of a
// SHA-256 digest in hex. Braces would be read as a list of two characters.
inline const std::string kPortableHelperDigest(64, 'a');
inline const std::string kPortableApplicationDigest(64, 'b');
inline constexpr std::string_view kReadyNonce = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
inline constexpr std::string_view kOtherNonce = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// A portable policy view; another release key id makes another index generation.
inline trust::WindowsHelperPolicy PortablePolicy(std::string releaseKeyId = "release-2026",
                                                 std::string policyId = "glowmere-user") {
  // The helper digest is passed twice, as the value that goes with the helper's "sha256" signer
  // kind and as the helper's own hash. The empty list after the texts holds the roots, of which a
  // portable policy has none here.
  return trust::WindowsHelperPolicy(
      {std::move(policyId), "glowmere", "hoistwarden", "sha256", kPortableApplicationDigest, "sha256",
       kPortableHelperDigest, kPortableHelperDigest},
      {}, {"sameUserWritable"}, {{std::move(releaseKeyId), "ed25519", "AQ=="}},
      {{"directoryReplace", "platformDirectory"}}, 1);
}

// The members of a schema 4 portable record of the sample journal (target "/srv/install/app").
inline JsonObject PortableRecordMembers(std::string_view recordState = "preparing",
                                        std::string_view relaunchState = "notRequested",
                                        std::string_view verifiedOutcome = "none",
                                        std::string_view id = kTransactionId) {
  const std::string journal = transactions::SerializeJournalRecord(
      SampleRecord(transactions::WindowsTransactionJournalState::prepared, id));
  // Uses the same state and id as the serialized journal, so the executor fields taken from it
  // below match the owner named in that text.
  const transactions::WindowsTransactionJournalRecord record =
      SampleRecord(transactions::WindowsTransactionJournalState::prepared, id);
  JsonObject members;
  members.emplace("callerProcessId", MakeJsonInteger(777));
  members.emplace("callerProcessStartIdentity", MakeJsonInteger(88));
  members.emplace("executorProcessId", MakeJsonInteger(record.ownerProcessId));
  members.emplace("executorProcessStartIdentity", MakeJsonInteger(record.ownerProcessStartIdentity));
  members.emplace("helperEndpointIdentitySha256", MakeJsonString(kPortableHelperDigest));
  members.emplace("journalCanonical", MakeJsonString(journal));
  // Hashes the exact text embedded one line up; a test that swaps the journal has to recompute
  // this digest too.
  members.emplace("journalSha256", MakeJsonString(trust::Sha256Hex(journal)));
  members.emplace("packageId", MakeJsonString("glowmere"));
  members.emplace("policyId", MakeJsonString("glowmere-user"));
  members.emplace("recordState", MakeJsonString(std::string(recordState)));
  members.emplace("recoveryReadyNonce", MakeJsonString(std::string(kReadyNonce)));
  members.emplace("relaunchState", MakeJsonString(std::string(relaunchState)));
  members.emplace("schemaVersion", MakeJsonInteger(4));
  members.emplace("targetPathHint", MakeJsonString("/srv/install/app"));
  members.emplace("transactionId", MakeJsonString(std::string(id)));
  members.emplace("transactionKind", MakeJsonString("directoryReplace"));
  members.emplace("verifiedOutcome", MakeJsonString(std::string(verifiedOutcome)));
  return members;
}

inline std::string PortableRecordText(std::string_view recordState = "preparing",
                                      std::string_view relaunchState = "notRequested",
                                      std::string_view verifiedOutcome = "none",
                                      std::string_view id = kTransactionId) {
  return SerializeCanonicalJson(
      MakeJsonObject(PortableRecordMembers(recordState, relaunchState, verifiedOutcome, id)));
}

// The transaction id is not a parameter: a claim from here names `kTransactionId` even when a test
// offers it under another id.
inline JsonObject PortableClaimMembers(std::string_view state = "claimed",
                                       std::string_view nonce = kReadyNonce, std::int64_t resolver = 900) {
  JsonObject members;
  members.emplace("callerProcessId", MakeJsonInteger(777));
  members.emplace("callerProcessStartIdentity", MakeJsonInteger(88));
  // By default this equals the record's `recoveryReadyNonce`; passing another nonce makes a claim
  // that does not match the sample record.
  members.emplace("claimNonce", MakeJsonString(std::string(nonce)));
  members.emplace("resolverProcessId", MakeJsonInteger(resolver));
  members.emplace("resolverProcessStartIdentity", MakeJsonInteger(99));
  members.emplace("schemaVersion", MakeJsonInteger(1));
  members.emplace("state", MakeJsonString(std::string(state)));
  members.emplace("transactionId", MakeJsonString(std::string(kTransactionId)));
  return members;
}

inline std::string PortableClaimText(std::string_view state = "claimed", std::string_view nonce = kReadyNonce,
                                     std::int64_t resolver = 900) {
  return SerializeCanonicalJson(MakeJsonObject(PortableClaimMembers(state, nonce, resolver)));
}

}  // namespace hoistwarden::testing
