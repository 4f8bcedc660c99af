#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/known_folder.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "recovery/portable_store/two_slot_durable_file.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The immutable locator of one portable transaction: which policy generation and which stable recovery
// endpoint it belongs to, written once before the record is created and proven identical on every later
// call. Kept in <store root>/transaction_locators/<transaction id>/locator.json|.next (128 KiB), a
// two-slot file whose pair decision accepts only identical bytes.
struct PortableTransactionLocator {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::string indexBindingSha256;
  std::string policyId;
  std::string packageId;
  std::string helperSha256;
  std::string policySha256;
};

// The canonical text of the seven keys, after the authority check ("portable transaction locator
// authority is invalid").
std::string SerializePortableTransactionLocator(const PortableTransactionLocator& locator);
// Every refusal, of the JSON, its form or its authority, is "portable transaction locator is invalid".
PortableTransactionLocator ParsePortableTransactionLocator(std::string_view text);
// The parsed locator must name `transactionId` ("portable transaction locator ID changed").
void ValidatePortableLocatorText(std::string_view transactionId, std::string_view text);
// Forward only for byte-identical texts.
WindowsPortableValidPairDecision DecidePortableLocatorPair(std::string_view first, std::string_view second);

// Writes the transaction's locator for `policy` and `endpoint`, or proves that the stored one is
// identical ("portable transaction locator immutable binding changed"). `callerPidfd` is the pipe
// caller's pidfd, or -1.
void OpenPortableTransactionLocator(std::string_view transactionId, const trust::WindowsHelperPolicy& policy,
                                    const PortableRecoveryEndpoint& endpoint, int callerPidfd,
                                    const platform::KnownFolders& knownFolders);

}  // namespace hoistwarden::recovery
