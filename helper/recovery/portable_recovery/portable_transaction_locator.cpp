/*
 * Ties one transaction to a policy generation and a recovery endpoint through a small canonical
 * JSON text, stored once per user. The opening call builds the expected text from its arguments,
 * checks the endpoint against paths it derives again, and proves the current user before it
 * touches storage. It then walks down the store directories and reads the two-slot file: an
 * identical text ends the call, a different one is refused, and a missing one is written. Parsing
 * and serializing lean on each other, since the parser serializes its result again and so applies
 * the authority check, and the storage validator goes through the parser.
 */
#include "recovery/portable_recovery/portable_transaction_locator.h"

#include <exception>
#include <filesystem>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "recovery/persistent_records/portable_transaction_store.h"
#include "recovery/portable_store/portable_index_directory.h"
#include "recovery/portable_store/portable_index_text.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/portable_local_app_data.h"
#include "transactions/secure_file_primitives.h"
#include "trust/protected_helper_endpoint_record.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::string_view kLocatorName = "locator.json";
constexpr std::string_view kLocatorNextName = "locator.next";
constexpr std::uint64_t kLocatorLimit = 131072;
constexpr std::size_t kLocatorKeyCount = 7;

// Runs for new locators and, through the parser's round trip, for stored ones too. A rule
// tightened here therefore also makes locators already on disk unreadable.
void CheckLocatorAuthority(const PortableTransactionLocator& locator) {
  if (locator.schemaVersion != 1 || !core::IsLowercaseUuid4(locator.transactionId) ||
      !trust::IsEndpointIdentifier(locator.policyId) || !trust::IsEndpointIdentifier(locator.packageId) ||
      !core::IsLowerHexSha256(locator.indexBindingSha256) || !core::IsLowerHexSha256(locator.helperSha256) ||
      !core::IsLowerHexSha256(locator.policySha256)) {
    ThrowPortableIndexError(portable_index_message::kLocatorAuthorityInvalid);
  }
}

// The endpoint paths that the locator implies for the endpoint's user and folder.
PortableRecoveryEndpoint DeriveEndpoint(const PortableTransactionLocator& locator,
                                        const PortableRecoveryEndpoint& endpoint) {
  const std::string& root = endpoint.localAppDataPath;
  // The root must be absolute and already in normal form, as later paths are built on it by plain
  // joining. For example "/home//a" normalizes to "/home/a", differs from its input and is
  // refused.
  if (endpoint.userSid.empty() || root.empty() || root.front() != '/' ||
      std::filesystem::path(root).lexically_normal().string() != root) {
    ThrowPortableIndexError(portable_index_message::kStableEndpointRootInvalid);
  }
  // Only the digest and the three paths are filled in. The other fields keep their defaults, so a
  // caller must not compare `derived` as a whole.
  PortableRecoveryEndpoint derived;
  // The digest is taken over both identifiers, both hashes and the user's SID, and names a
  // directory level. The result is <root>/<host root name>/<endpoint digest>/<helper hash>, so
  // another policy text or user leads to another directory.
  derived.endpointSha256 = PortableIndexSha256Hex(
      EndpointBindingText(locator.policyId, locator.packageId, locator.helperSha256, locator.policySha256,
                          PortableIndexWideToUtf8(endpoint.userSid)));
  const std::filesystem::path host =
      std::filesystem::path(root) / std::string(kPortableRecoveryHostRootName) /
      PortableIndexUtf8ToWide(derived.endpointSha256) / PortableIndexUtf8ToWide(locator.helperSha256);
  derived.hostDirectory = host.string();
  derived.helperPath = (host / std::string(kPortableRecoveryHelperName)).string();
  derived.policyPath = (host / std::string(kPortableRecoveryPolicyName)).string();
  return derived;
}

// Compares normalized forms, so that two spellings which normalize alike do not count as a changed
// binding.
bool SamePath(const std::string& a, const std::string& b) {
  return core::NormalizeHelperLocatorPath(a) == core::NormalizeHelperLocatorPath(b);
}

}  // namespace

std::string SerializePortableTransactionLocator(const PortableTransactionLocator& locator) {
  CheckLocatorAuthority(locator);
  // A member added here must also be read in the parser and counted in kLocatorKeyCount; otherwise
  // the parser refuses the text this function has just produced.
  JsonObject members;
  members.emplace("helperSha256", MakeJsonString(locator.helperSha256));
  members.emplace("indexBindingSha256", MakeJsonString(locator.indexBindingSha256));
  members.emplace("packageId", MakeJsonString(locator.packageId));
  members.emplace("policyId", MakeJsonString(locator.policyId));
  members.emplace("policySha256", MakeJsonString(locator.policySha256));
  members.emplace("schemaVersion", MakeJsonInteger(locator.schemaVersion));
  members.emplace("transactionId", MakeJsonString(locator.transactionId));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

PortableTransactionLocator ParsePortableTransactionLocator(std::string_view text) {
  try {
    const JsonValue root = ParseJson(text);
    // Comparing with the canonical form refuses extra whitespace or another layout of the same
    // values. The count refuses an eighth key before any member is read.
    if (SerializeCanonicalJson(root) != text || AsJsonObject(root).size() != kLocatorKeyCount) {
      ThrowPortableIndexError(portable_index_message::kLocatorInvalid);
    }
    const auto string = [&root](std::string_view key) { return AsJsonString(RequireJsonMember(root, key)); };
    PortableTransactionLocator locator{
        .schemaVersion = AsJsonInteger(RequireJsonMember(root, "schemaVersion")),
        .transactionId = string("transactionId"),
        .indexBindingSha256 = string("indexBindingSha256"),
        .policyId = string("policyId"),
        .packageId = string("packageId"),
        .helperSha256 = string("helperSha256"),
        .policySha256 = string("policySha256")};
    // Serializing the filled structure applies the authority check and proves that every byte of
    // the text is accounted for by the seven fields. An authority failure thrown here is caught
    // below and reported as an invalid locator.
    if (SerializePortableTransactionLocator(locator) != text) {
      ThrowPortableIndexError(portable_index_message::kLocatorInvalid);
    }
    return locator;
  } catch (const std::exception&) {
    // One message for every way the text can fail: its parts say nothing a caller could act on.
    ThrowPortableIndexError(portable_index_message::kLocatorInvalid);
  }
}

// Serves as the storage validator, binding the content to the folder it lies in: a well-formed
// locator copied from another transaction's folder fails here.
void ValidatePortableLocatorText(std::string_view transactionId, std::string_view text) {
  if (ParsePortableTransactionLocator(text).transactionId != transactionId) {
    ThrowPortableIndexError(portable_index_message::kLocatorIdChanged);
  }
}

// A locator has no later state, so two valid slots that differ cannot be an older and a newer
// version of it.
WindowsPortableValidPairDecision DecidePortableLocatorPair(std::string_view first, std::string_view second) {
  return first == second ? WindowsPortableValidPairDecision::forwardTransition
                         : WindowsPortableValidPairDecision::notForwardTransition;
}

void OpenPortableTransactionLocator(std::string_view transactionId, const trust::WindowsHelperPolicy& policy,
                                    const PortableRecoveryEndpoint& endpoint, int callerPidfd,
                                    const platform::KnownFolders& knownFolders) {
  if (!policy.portable()) {
    ThrowPortableIndexError(portable_index_message::kBindingPolicyNotPortable);
  }
  const PortableTransactionLocator expected{.schemaVersion = 1,
                                            .transactionId = std::string(transactionId),
                                            .indexBindingSha256 = ComputePortableIndexBindingSha256(policy),
                                            .policyId = policy.texts().policyId,
                                            .packageId = policy.texts().applicationPackageId,
                                            .helperSha256 = endpoint.helperSha256,
                                            .policySha256 = endpoint.policySha256};
  // Serializing comes before any directory is opened. It proves that the transaction ID is a
  // lowercase UUID, which matters because the ID becomes a folder name below.
  const std::string expectedText = SerializePortableTransactionLocator(expected);

  const PortableRecoveryEndpoint derived = DeriveEndpoint(expected, endpoint);
  // Identifiers are compared directly, while the policy hash and the user's SID count through the
  // derived digest. An endpoint with matching hashes but a path outside the derived host directory
  // is still refused.
  if (endpoint.version != 1 || endpoint.policyId != expected.policyId ||
      endpoint.applicationPackageId != expected.packageId || policy.helperSha256() != endpoint.helperSha256 ||
      endpoint.endpointSha256 != derived.endpointSha256 ||
      !SamePath(endpoint.hostDirectory, derived.hostDirectory) ||
      !SamePath(endpoint.helperPath, derived.helperPath) ||
      !SamePath(endpoint.policyPath, derived.policyPath)) {
    ThrowPortableIndexError(portable_index_message::kLocatorEndpointBindingChanged);
  }

  const PortableIndexUser user = ReadPortableIndexUser();
  // Zero is a valid descriptor, so only negative values mean that there is no pipe caller to
  // check.
  if (callerPidfd >= 0) {
    RequireCallerIsIndexUser(callerPidfd, user);
  }
  std::string localAppDataPath;
  const platform::FileHandle localAppData =
      transactions::ResolvePortableLocalAppData(knownFolders, &localAppDataPath);
  // Up to here the endpoint's user and root were merely consistent with each other. This compares
  // them with the user and the folder found for the running process.
  if (endpoint.userSid != user.sidString || !SamePath(endpoint.localAppDataPath, localAppDataPath)) {
    ThrowPortableIndexError(portable_index_message::kLocatorCurrentUserRootChanged);
  }

  constexpr IndexDirectoryDisposition kOpenOrCreate = IndexDirectoryDisposition::openOrCreate;
  // Each level is opened from the handle of the level above, and created when missing, so a first
  // call builds the whole chain before it reads anything.
  const platform::FileHandle root = OpenPortableIndexDirectory(localAppData, kPortableStoreRootName,
                                                               kOpenOrCreate, user.sid, user.sidString);
  const platform::FileHandle area =
      OpenPortableIndexDirectory(root, kPortableLocatorAreaName, kOpenOrCreate, user.sid, user.sidString);
  const platform::FileHandle folder = OpenPortableIndexDirectory(area, PortableIndexUtf8ToWide(transactionId),
                                                                 kOpenOrCreate, user.sid, user.sidString);
  // The validator captures its own string, so it does not depend on the lifetime of the caller's
  // view.
  const std::string id(transactionId);
  const TwoSlotDurableFile file{
      .folder = folder,
      .primaryName = kLocatorName,
      .nextName = kLocatorNextName,
      .limit = kLocatorLimit,
      .userSid = user.sid,
      .userSidString = user.sidString,
      .validator = [id](std::string_view text) { ValidatePortableLocatorText(id, text); },
      .pairDecision = DecidePortableLocatorPair};
  const DurableReadResult stored = ReadTwoSlotDurableFile(file);
  if (stored.present) {
    // The stored text is left as it is when it differs, for instance when the same transaction ID
    // comes back with another helper hash.
    if (stored.text != expectedText) {
      ThrowPortableIndexError(portable_index_message::kLocatorImmutableBindingChanged);
    }
    return;
  }
  WriteTwoSlotDurableFile(file, expectedText);
  // The transaction's folder may have been created in this call. Its entry lives in the parent
  // directory, so the parent is flushed as well as the file written.
  transactions::FlushHandle(area);
}

}  // namespace hoistwarden::recovery
