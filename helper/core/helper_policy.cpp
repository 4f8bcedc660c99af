/*
 * Turns the JSON text of a helper policy into a checked HelperPolicy, or refuses it with a
 * HelperPolicyError built from a refusal code and, for some refusals, the path of the field.
 * ParseHelperPolicy parses the text and hands the document to ReadPolicy, which first fixes the
 * exact set of keys, then reads the fields one after another through small readers that check as
 * they read, and last applies the rule that spans several fields. The first failing check decides
 * the refusal, so the order of the checks is part of the behaviour. Only an accepted document is
 * serialized canonically and hashed.
 */
#include "core/helper_policy.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>

#include "core/base64_strict.h"
#include "core/helper_policy_error.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/native_install_request_v1_tables.h"
#include "core/sha256_hasher.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

// Each name here is both required and permitted, so a field added to the policy needs an entry
// here as well as a read in ReadPolicy; with only the entry it would be demanded but ignored.
constexpr std::string_view kPolicyKeys[] = {"policyVersion",
                                            "policyId",
                                            "applicationPackageId",
                                            "helperServiceId",
                                            "allowedApplicationSigner",
                                            "allowedHelperSigner",
                                            "allowedTargetClasses",
                                            "allowedInstallRoots",
                                            "releaseRootPublicKeys",
                                            "allowedStrategies",
                                            "minimumHelperProtocolVersion"};
constexpr std::string_view kSignerKinds[] = {policy_signer_kind::kAppleDesignatedRequirement,
                                             policy_signer_kind::kAuthenticodePublisher,
                                             policy_signer_kind::kSha256};
constexpr std::string_view kSignerKeys[] = {"kind", "value"};
constexpr std::string_view kReleaseKeyKeys[] = {"algorithm", "keyId", "publicKeyBase64"};
constexpr std::string_view kStrategyKeys[] = {"provider", "strategy"};
constexpr std::size_t kEd25519KeyBytes = 32;

// The path is appended directly to the code, with no separator put between them.
[[noreturn]] void RefusePolicy(std::string_view refusal, std::string_view path = {}) {
  throw HelperPolicyError(std::string(refusal) + std::string(path));
}

// An empty parent stands for the top level: "kind" under "allowedHelperSigner" gives
// "allowedHelperSigner.kind", while "policyId" under an empty parent stays "policyId".
std::string JoinPath(std::string_view parent, std::string_view key) {
  return parent.empty() ? std::string(key) : std::string(parent) + "." + std::string(key);
}

template <typename Range>
bool Contains(const Range& values, std::string_view text) {
  return std::find(std::begin(values), std::end(values), text) != std::end(values);
}

// Plain ASCII ranges, independent of the locale: upper-case letters and bytes above 0x7F fail.
bool IsLowerAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// ^[a-z0-9](?:[a-z0-9._-]{1,126}[a-z0-9])?$: one character, or 3 to 128.
bool MatchesPolicyIdentifier(std::string_view text) {
  const auto middle = [](char c) { return IsLowerAlnum(c) || c == '.' || c == '_' || c == '-'; };
  if (text.size() == 1) {
    return IsLowerAlnum(text[0]);
  }
  // The size tests come first, so front() and back() are not reached for an empty text.
  return text.size() >= 3 && text.size() <= 128 && IsLowerAlnum(text.front()) && IsLowerAlnum(text.back()) &&
         std::all_of(text.begin() + 1, text.end() - 1, middle);
}

// ^[A-Za-z0-9._-]{1,128}$
bool MatchesPolicyKeyId(std::string_view text) {
  const auto allowed = [](char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  };
  return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), allowed);
}

// ^[A-Za-z]:[\\/]?$
bool MatchesDriveRootOnly(std::string_view text) {
  // The size is settled before any character is read, which keeps the indexes in range. "C:" and
  // "C:\" match, "C:\apps" does not.
  return (text.size() == 2 || (text.size() == 3 && IsSeparator(text[2]))) && IsAsciiLetter(text[0]) &&
         text[1] == ':';
}

// The one canonical padded base64 text of 32 bytes.
bool IsCanonicalEd25519KeyBase64(std::string_view text) {
  try {
    // Text that decodes without complaint still fails if it yields, say, 31 bytes.
    return DecodeBase64Strict(text).size() == kEd25519KeyBytes;
  } catch (const JsonError&) {
    // Any refusal of the strict decoder means a text that is not the key's one canonical form.
    return false;
  }
}

// An empty text counts as blank too, because the search finds nothing in it either.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// The allowed keys must all be present (lowest missing first), then no other key may be (lowest
// unknown first).
void RequireExactKeys(const JsonValue& value, std::span<const std::string_view> allowed,
                      std::string_view parent) {
  const JsonObject& object = AsJsonObject(value);
  // Sorting makes the reported key independent of the order in the table: an empty policy object
  // is refused for "allowedApplicationSigner", although "policyVersion" is listed first.
  const std::set<std::string_view> sorted(allowed.begin(), allowed.end());
  // Missing keys are looked for before unknown ones, so a misspelt key is reported as the absence
  // of the right one: a signer with "kind" and "valu" is refused for the missing "value".
  for (const std::string_view key : sorted) {
    if (object.find(key) == object.end()) {
      RefusePolicy(helper_policy_code::kMissingField, JoinPath(parent, key));
    }
  }
  for (const auto& [key, member] : object) {
    if (!sorted.contains(key)) {
      RefusePolicy(helper_policy_code::kUnknownField, JoinPath(parent, key));
    }
  }
}

// The key finds the member and the path names it in the refusal; they differ for nested members,
// such as "kind" and "allowedHelperSigner.kind". The text is returned as written, with any white
// space around it kept.
std::string NonBlankString(const JsonValue& object, std::string_view key, std::string_view path) {
  const std::string& text = AsJsonString(RequireJsonMember(object, key));
  if (IsBlank(text)) {
    RefusePolicy(helper_policy_code::kInvalidString, path);
  }
  return text;
}

// Serves top-level fields only, which is why the key doubles as the path. A blank text is refused
// as an invalid string before the identifier pattern is tried.
std::string Identifier(const JsonValue& document, std::string_view key) {
  std::string text = NonBlankString(document, key, key);
  if (!MatchesPolicyIdentifier(text)) {
    RefusePolicy(helper_policy_code::kInvalidIdentifier, key);
  }
  return text;
}

PolicySigner Signer(const JsonValue& document, std::string_view key) {
  const JsonValue& value = RequireJsonMember(document, key);
  RequireExactKeys(value, kSignerKeys, key);
  PolicySigner signer;
  signer.kind = NonBlankString(value, "kind", JoinPath(key, "kind"));
  signer.value = NonBlankString(value, "value", JoinPath(key, "value"));
  if (!Contains(kSignerKinds, signer.kind)) {
    RefusePolicy(helper_policy_code::kInvalidSigner);
  }
  // This applies to every kind and precedes the hash test, so a hash value containing "*" is
  // refused as a wildcard and not as an invalid signer.
  if (signer.value.find_first_of("*?") != std::string::npos) {
    RefusePolicy(helper_policy_code::kWildcardSigner);
  }
  // Only the hash kind has a fixed form to check here; for the other kinds any non-blank value
  // without "*" or "?" is accepted.
  if (signer.kind == policy_signer_kind::kSha256 && !IsLowerHexSha256(signer.value)) {
    RefusePolicy(helper_policy_code::kInvalidSigner);
  }
  return signer;
}

// Refuses empty items but not blank ones, unlike NonBlankString; judging the content is left to
// the callers, which test each item against their own rules.
std::vector<std::string> StringList(const JsonValue& document, std::string_view key, bool mayBeEmpty) {
  const JsonArray& items = AsJsonArray(RequireJsonMember(document, key));
  if (items.empty() && !mayBeEmpty) {
    RefusePolicy(helper_policy_code::kInvalidArray, key);
  }
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const JsonValue& item : items) {
    const std::string& text = AsJsonString(item);
    if (text.empty()) {
      RefusePolicy(helper_policy_code::kInvalidString, key);
    }
    texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> TargetClasses(const JsonValue& document) {
  std::vector<std::string> classes = StringList(document, "allowedTargetClasses", false);
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!IsInstallTargetClass(*it)) {
      RefusePolicy(helper_policy_code::kUnknownTargetClass);
    }
    // The search covers only the items before this one and returns `it` when none is equal. In a
    // list A, B, A the third item finds the first, so the result differs from `it` and the list is
    // refused.
    if (std::find(classes.begin(), it, *it) != it) {
      RefusePolicy(helper_policy_code::kDuplicateTargetClass);
    }
  }
  return classes;
}

std::vector<std::string> InstallRoots(const JsonValue& document) {
  // The list may be empty, unlike that of the target classes: having no roots is what marks a
  // portable policy for RequirePortableLimits.
  std::vector<std::string> roots = StringList(document, "allowedInstallRoots", true);
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    CheckPolicyInstallRoot(*it);
    // Roots are compared as exact text after the form check, with no normalization.
    if (std::find(roots.begin(), it, *it) != it) {
      RefusePolicy(helper_policy_code::kDuplicateInstallRoot);
    }
  }
  return roots;
}

constexpr std::string_view kReleaseKeysKey = "releaseRootPublicKeys";
constexpr std::string_view kStrategiesKey = "allowedStrategies";

// A non-empty list of objects with exactly `keys`; `read` turns each into an item, knowing the items
// read before it.
template <typename Item, typename Read>
std::vector<Item> ObjectList(const JsonValue& document, std::string_view key,
                             std::span<const std::string_view> keys, std::string_view emptyCode, Read read) {
  const JsonArray& items = AsJsonArray(RequireJsonMember(document, key));
  if (items.empty()) {
    RefusePolicy(emptyCode);
  }
  std::vector<Item> list;
  for (const JsonValue& item : items) {
    RequireExactKeys(item, keys, key);
    // The list passed along holds only the items already accepted, which lets the reader spot a
    // duplicate of an earlier item without meeting the current one.
    list.push_back(read(item, list));
  }
  return list;
}

ReleaseRootPublicKey ReadReleaseKey(const JsonValue& item, const std::vector<ReleaseRootPublicKey>& seen) {
  ReleaseRootPublicKey key;
  key.keyId = NonBlankString(item, "keyId", JoinPath(kReleaseKeysKey, "keyId"));
  if (!MatchesPolicyKeyId(key.keyId)) {
    RefusePolicy(helper_policy_code::kInvalidReleaseKeyId);
  }
  // Uniqueness is judged by the id alone, whatever the algorithm and key text of the two entries.
  if (std::any_of(seen.begin(), seen.end(),
                  [&](const auto& earlier) { return earlier.keyId == key.keyId; })) {
    RefusePolicy(helper_policy_code::kDuplicateReleaseKeyId);
  }
  key.algorithm = NonBlankString(item, "algorithm", JoinPath(kReleaseKeysKey, "algorithm"));
  if (key.algorithm != kEd25519Algorithm) {
    RefusePolicy(helper_policy_code::kInvalidReleaseKeyAlgorithm);
  }
  const JsonValue& base64 = RequireJsonMember(item, "publicKeyBase64");
  // The kind is tested before AsJsonString so that a value that is not a string gets a refusal of
  // its own instead of the general one for invalid JSON.
  if (base64.kind() != JsonValueKind::kString) {
    RefusePolicy(helper_policy_code::kInvalidPublicKeyType);
  }
  key.publicKeyBase64 = AsJsonString(base64);
  // One refusal covers both text the strict decoder rejects and a key of the wrong length.
  if (!IsCanonicalEd25519KeyBase64(key.publicKeyBase64)) {
    RefusePolicy(helper_policy_code::kEmptyReleaseRootPublicKey);
  }
  return key;
}

AllowedStrategy ReadStrategy(const JsonValue& item, const std::vector<AllowedStrategy>& seen) {
  AllowedStrategy allowed;
  allowed.strategy = NonBlankString(item, "strategy", JoinPath(kStrategiesKey, "strategy"));
  if (!IsInstallStrategy(allowed.strategy)) {
    RefusePolicy(helper_policy_code::kUnknownStrategy);
  }
  allowed.provider = NonBlankString(item, "provider", JoinPath(kStrategiesKey, "provider"));
  // Runs after the strategy is known to exist, so a mismatch means that a known strategy was
  // paired with a provider the table does not allow for it.
  if (!StrategyProviderTableAllows(allowed.strategy, allowed.provider)) {
    RefusePolicy(helper_policy_code::kStrategyProviderMismatch);
  }
  // Only the pair must be unique: a strategy may appear again with another provider, and a
  // provider with another strategy.
  const auto samePair = [&](const AllowedStrategy& earlier) {
    return earlier.strategy == allowed.strategy && earlier.provider == allowed.provider;
  };
  if (std::any_of(seen.begin(), seen.end(), samePair)) {
    RefusePolicy(helper_policy_code::kDuplicateAllowedStrategy);
  }
  return allowed;
}

std::int64_t PositiveInteger(const JsonValue& document, std::string_view key) {
  const std::int64_t value = AsJsonInteger(RequireJsonMember(document, key));
  if (value < 1) {
    RefusePolicy(helper_policy_code::kInvalidInteger, key);
  }
  return value;
}

// A policy without install roots runs as the user: it may only replace what the user already owns.
void RequirePortableLimits(const HelperPolicy& policy) {
  if (!policy.allowedInstallRoots.empty()) {
    return;
  }
  // Both lists were refused earlier if empty, so finding no other entry means that each one is
  // among the permitted values. A single entry outside them is enough to refuse the whole policy.
  const bool otherClass =
      std::any_of(policy.allowedTargetClasses.begin(), policy.allowedTargetClasses.end(),
                  [](const std::string& c) { return c != install_target_class::kSameUserWritable; });
  const bool otherStrategy = std::any_of(policy.allowedStrategies.begin(), policy.allowedStrategies.end(),
                                         [](const AllowedStrategy& s) {
                                           return s.strategy != install_strategy::kDirectoryReplace &&
                                                  s.strategy != install_strategy::kSingleFileReplace;
                                         });
  if (otherClass || otherStrategy) {
    RefusePolicy(helper_policy_code::kPortablePolicyRequestsElevation);
  }
}

HelperPolicy ReadPolicy(const JsonValue& document, std::string_view expectedApplicationPackageId,
                        std::int64_t minimumPolicyVersion) {
  // Comes first so that a missing or surplus top-level key is reported before any value is
  // examined.
  RequireExactKeys(document, kPolicyKeys, {});
  HelperPolicy policy;
  policy.policyVersion = PositiveInteger(document, "policyVersion");
  // The minimum itself is accepted: with a minimum of 5, version 5 passes and version 4 is
  // refused.
  if (policy.policyVersion < minimumPolicyVersion) {
    RefusePolicy(helper_policy_code::kPolicyRollback);
  }
  policy.policyId = Identifier(document, "policyId");
  policy.applicationPackageId = Identifier(document, "applicationPackageId");
  if (policy.applicationPackageId != expectedApplicationPackageId) {
    RefusePolicy(helper_policy_code::kApplicationPackageIdMismatch);
  }
  policy.helperServiceId = Identifier(document, "helperServiceId");
  policy.allowedApplicationSigner = Signer(document, "allowedApplicationSigner");
  policy.allowedHelperSigner = Signer(document, "allowedHelperSigner");
  policy.allowedTargetClasses = TargetClasses(document);
  policy.allowedInstallRoots = InstallRoots(document);
  policy.releaseRootPublicKeys =
      ObjectList<ReleaseRootPublicKey>(document, kReleaseKeysKey, kReleaseKeyKeys,
                                       helper_policy_code::kEmptyReleaseRootPublicKeys, ReadReleaseKey);
  policy.allowedStrategies = ObjectList<AllowedStrategy>(
      document, kStrategiesKey, kStrategyKeys, helper_policy_code::kEmptyAllowedStrategies, ReadStrategy);
  policy.minimumHelperProtocolVersion = PositiveInteger(document, "minimumHelperProtocolVersion");
  // Must stay after the reads above, since it weighs the roots, target classes and strategies
  // against each other.
  RequirePortableLimits(policy);
  return policy;
}

}  // namespace

// Judges the text of the path only, without touching the file system, so it says nothing about
// whether the directory exists or is a link.
void CheckPolicyInstallRoot(std::string_view root) {
  // On POSIX any run of slashes names the root file system, as "/" does.
  const bool onlySlashes = !root.empty() && root.find_first_not_of('/') == std::string_view::npos;
  // Tested before the check for a leading slash, so "C:\" is refused as a file-system root;
  // "C:\apps" passes this test and is refused below as relative.
  if (onlySlashes || MatchesDriveRootOnly(root)) {
    RefusePolicy(helper_policy_code::kRootFilesystemAuthorization);
  }
  // Only a path from "/" is absolute here; a drive-letter path is a relative name on this system.
  if (root.empty() || root.front() != '/') {
    RefusePolicy(helper_policy_code::kRelativeInstallRoot);
  }
  if (root.find_first_of("*?") != std::string_view::npos) {
    RefusePolicy(helper_policy_code::kInvalidInstallRoot);
  }
  // Splits at both kinds of slash and inspects each piece: "/opt/../etc" yields an empty piece,
  // "opt" and then "..", which is refused. Empty pieces from doubled or trailing slashes pass.
  for (std::size_t start = 0; start <= root.size();) {
    std::size_t end = root.find_first_of("/\\", start);
    end = end == std::string_view::npos ? root.size() : end;
    const std::string_view piece = root.substr(start, end - start);
    // Whole pieces are compared, so a name that merely begins with dots, such as "..data", is
    // allowed.
    if (piece == "." || piece == "..") {
      RefusePolicy(helper_policy_code::kInvalidInstallRoot);
    }
    // After the last piece `end` equals the size, so this moves `start` past it and ends the loop.
    start = end + 1;
  }
}

HelperPolicy ParseHelperPolicy(std::string_view text, std::string_view expectedApplicationPackageId,
                               std::int64_t minimumPolicyVersion) {
  // Declared outside the try because the canonical text is made from the document after the checks
  // have passed.
  JsonValue document;
  HelperPolicy policy;
  try {
    document = ParseJson(text);
    // Inside the try along with the parsing, so a JsonError raised while fields are read, as for a
    // value of the wrong kind, ends in the same refusal as malformed text.
    policy = ReadPolicy(document, expectedApplicationPackageId, minimumPolicyVersion);
  } catch (const JsonError&) {
    RefusePolicy(helper_policy_code::kInvalidPolicyJson);
  }
  // Serialized from the parsed document, not copied from the input, so spacing in the received
  // text does not affect the hash. This lies outside the try, so a failure to serialize or hash is
  // not reported as invalid policy JSON.
  policy.canonicalJson = SerializeCanonicalJson(document);
  policy.canonicalSha256 = Sha256Hex<std::runtime_error>(
      policy.canonicalJson, Sha256FailureMessages::Uniform("SHA-256 of the helper policy failed"));
  return policy;
}

}  // namespace hoistwarden::core
