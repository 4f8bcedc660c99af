/*
 * Moves a PayloadIdentity and converts it to and from its journal JSON. MoveFields,
 * SerializePayloadIdentity and ParsePayloadIdentity each list the fields by hand, so a new field
 * has to be added in all three and in the key list that parsing requires. Parsing checks the keys
 * first, then reads every field, and last checks the values.
 */
#include "transactions/payload_identity.h"

#include <string_view>
#include <utility>

#include "core/text_validators.h"
#include "transactions/journal_keys.h"
#include "transactions/strict_utf8.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::string_view kPackageIdKey = "packageId";
constexpr std::string_view kPublisherKey = "authenticodePublisher";
constexpr std::string_view kPackageIdentityKey = "packageIdentitySha256";
constexpr std::string_view kProvenanceKey = "stageProvenanceSha256";
constexpr std::string_view kArtifactKey = "artifactSha256";
constexpr std::string_view kExecutablePathKey = "executableRelativePath";
constexpr std::string_view kExecutableKey = "executableSha256";
constexpr std::string_view kSealKey = "payloadSealSha256";

// std::exchange takes each value and leaves an empty string behind. A plain string move promises
// only a valid but unspecified source, which would not be enough for the rule that a moved-from
// identity is empty.
void MoveFields(PayloadIdentity& to, PayloadIdentity& from) noexcept {
  to.packageId = std::exchange(from.packageId, {});
  to.authenticodePublisher = std::exchange(from.authenticodePublisher, {});
  to.packageIdentitySha256 = std::exchange(from.packageIdentitySha256, {});
  to.stageProvenanceSha256 = std::exchange(from.stageProvenanceSha256, {});
  to.artifactSha256 = std::exchange(from.artifactSha256, {});
  to.executableRelativePath = std::exchange(from.executableRelativePath, {});
  to.executableSha256 = std::exchange(from.executableSha256, {});
  to.payloadSealSha256 = std::exchange(from.payloadSealSha256, {});
}

// Returns a copy, so the parsed identity does not depend on the lifetime of the JSON value.
std::string ReadString(const JsonValue& value, std::string_view key) {
  return AsJsonString(RequireJsonMember(value, key));
}

}  // namespace

PayloadIdentity::PayloadIdentity(PayloadIdentity&& other) noexcept {
  MoveFields(*this, other);
}

PayloadIdentity& PayloadIdentity::operator=(PayloadIdentity&& other) noexcept {
  if (this != &other) {
    MoveFields(*this, other);
  }
  return *this;
}

JsonValue SerializePayloadIdentity(const PayloadIdentity& identity) {
  JsonObject members;
  members.emplace(kArtifactKey, MakeJsonString(identity.artifactSha256));
  members.emplace(kPublisherKey, MakeJsonString(identity.authenticodePublisher));
  // The path is the one field converted on the way out; ParsePayloadIdentity applies the reverse
  // conversion.
  members.emplace(kExecutablePathKey, MakeJsonString(WideToUtf8(identity.executableRelativePath)));
  members.emplace(kExecutableKey, MakeJsonString(identity.executableSha256));
  members.emplace(kPackageIdKey, MakeJsonString(identity.packageId));
  members.emplace(kPackageIdentityKey, MakeJsonString(identity.packageIdentitySha256));
  members.emplace(kSealKey, MakeJsonString(identity.payloadSealSha256));
  members.emplace(kProvenanceKey, MakeJsonString(identity.stageProvenanceSha256));
  return MakeJsonObject(std::move(members));
}

PayloadIdentity ParsePayloadIdentity(const JsonValue& value) {
  // The order of this list is free, since only membership and count are tested. Once it passes,
  // the reads below can no longer meet a missing key, only a wrong type.
  RequireExactJournalKeys(value, {kPackageIdKey, kPublisherKey, kPackageIdentityKey, kProvenanceKey,
                                  kArtifactKey, kExecutablePathKey, kExecutableKey, kSealKey});
  PayloadIdentity identity;
  identity.packageId = ReadString(value, kPackageIdKey);
  identity.authenticodePublisher = ReadString(value, kPublisherKey);
  identity.packageIdentitySha256 = ReadString(value, kPackageIdentityKey);
  identity.stageProvenanceSha256 = ReadString(value, kProvenanceKey);
  identity.artifactSha256 = ReadString(value, kArtifactKey);
  // An empty path is already refused by this conversion, which is why the emptiness test below
  // names only the package id and the publisher.
  identity.executableRelativePath = Utf8ToWide(ReadString(value, kExecutablePathKey));
  identity.executableSha256 = ReadString(value, kExecutableKey);
  identity.payloadSealSha256 = ReadString(value, kSealKey);
  if (identity.packageId.empty() || identity.authenticodePublisher.empty()) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kEmptyPayloadField);
  }
  // One rule for all five digests, reached by pointer to avoid copies. Accepting lower case only
  // gives each digest a single spelling, which the byte-for-byte operator== needs: the same digest
  // written with "A" instead of "a" would compare unequal.
  for (const std::string* digest :
       {&identity.packageIdentitySha256, &identity.stageProvenanceSha256, &identity.artifactSha256,
        &identity.executableSha256, &identity.payloadSealSha256}) {
    if (!core::IsLowerHexSha256(*digest)) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kInvalidJournalSha256);
    }
  }
  return identity;
}

}  // namespace hoistwarden::transactions
