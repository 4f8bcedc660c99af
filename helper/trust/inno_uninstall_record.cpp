/*
 * Searches both registry views for uninstall entries that match a target directory and package,
 * and returns one text that identifies the chosen entry. The three narrower entry points only fix
 * the mode and the optional filters; the shared search normalizes the target, lists the subkeys of
 * each view and lets a per-entry matcher decide. The returned text is hashed and compared with a
 * request's proof elsewhere, so its exact bytes matter.
 */
#include "trust/inno_uninstall_record.h"

#include <array>
#include <filesystem>
#include <vector>

#include "core/helper_locator_path.h"
#include "core/text_validators.h"
#include "platform/registry_store.h"
#include "trust/registry_key_trust.h"

namespace hoistwarden::trust {

namespace {

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view kIdentityTag = "verna-lift-uninstall-record-v1";
constexpr std::size_t kMaxSubkeyNameLength = 16383;

struct ViewLabel {
  platform::RegistryView view;
  std::string_view label;
};

// One search, shared unchanged by the match attempts of both views. The package and version are
// views into the arguments of the search, so a Query must not outlive that call.
struct Query {
  std::string normalizedTarget;
  std::string_view packageId;
  // Null is accepted only in recovery mode, where the caller's rights are not consulted.
  const platform::CredentialSnapshot* caller;
  bool recoveryMode;
  std::string_view version;
  std::optional<std::int64_t> buildNumber;
};

// The identity text of one entry when it is trusted and matches, or nothing.
std::optional<std::string> MatchEntry(const std::string& registryRoot, const ViewLabel& view,
                                      const std::string& name, const Query& query) {
  platform::OwnedRegKey entry;
  // The name is appended to the Uninstall path, so a backslash in it would open a nested key
  // instead of a direct subkey. Its length is counted in bytes.
  if (name.empty() || name.size() > kMaxSubkeyNameLength || !core::IsStrictUtf8(name) ||
      name.find('\\') != std::string::npos ||
      platform::OpenRegistryKey(registryRoot, view.view, std::string(kUninstallKey) + "\\" + name, entry) !=
          0) {
    return std::nullopt;
  }
  // This runs before any value is read, so an entry that fails the rule of its mode cannot
  // influence the match.
  if (query.recoveryMode ? !IsTrustedRegistryKey(entry) : CallerCanWriteRegistryKey(entry, query.caller)) {
    return std::nullopt;
  }
  const auto location = ReadRegistryStringValue(entry, "InstallLocation");
  const auto package = ReadRegistryStringValue(entry, "VernaLiftPackageId");
  const auto version = ReadRegistryStringValue(entry, "DisplayVersion");
  const auto build = ReadRegistryStringValue(entry, "VernaLiftBuildNumber");
  // The location is compared in normalized form, the other values byte for byte. The build number
  // is compared as decimal text: 42 matches "42" but not "042". A missing value counts as a
  // mismatch if it is needed.
  if (!location || !package || core::NormalizeHelperLocatorPath(*location) != query.normalizedTarget ||
      *package != query.packageId || (!query.version.empty() && (!version || *version != query.version)) ||
      (query.buildNumber && (!build || *build != std::to_string(*query.buildNumber)))) {
    return std::nullopt;
  }
  // For the 64-bit view and a subkey "App" the text goes on after the tag with "2:64" and "3:App".
  // The lengths keep neighbouring fields apart: "ab","c" gives "2:ab1:c" and "a","bc" gives
  // "1:a2:bc". Changing the tag, the order or the fields changes the digest, and proofs made from
  // the earlier text stop matching.
  std::string text(kIdentityTag);
  AppendLengthPrefixedField(text, view.label);
  AppendLengthPrefixedField(text, name);
  AppendLengthPrefixedField(text, query.normalizedTarget);
  AppendLengthPrefixedField(text, query.packageId);
  if (!query.version.empty()) {
    AppendLengthPrefixedField(text, query.version);
  }
  if (query.buildNumber) {
    AppendLengthPrefixedField(text, std::to_string(*query.buildNumber));
  }
  return text;
}

}  // namespace

void AppendLengthPrefixedField(std::string& text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
}

std::optional<std::string> FindInnoUninstallRecord(const std::string& registryRoot,
                                                   std::string_view targetPath, std::string_view packageId,
                                                   const platform::CredentialSnapshot* caller,
                                                   bool recoveryMode, std::string_view version,
                                                   std::optional<std::int64_t> buildNumber) {
  if (!std::filesystem::path(std::string(targetPath)).is_absolute() || packageId.empty() ||
      (!recoveryMode && caller == nullptr)) {
    return std::nullopt;
  }
  const Query query{core::NormalizeHelperLocatorPath(std::string(targetPath)),
                    packageId,
                    caller,
                    recoveryMode,
                    version,
                    buildNumber};
  if (!core::IsStrictUtf8(query.normalizedTarget)) {
    return std::nullopt;
  }
  static constexpr std::array<ViewLabel, 2> kViews{
      {{platform::RegistryView::view64, "64"}, {platform::RegistryView::view32, "32"}}};
  std::optional<std::string> best;
  for (const ViewLabel& view : kViews) {
    platform::OwnedRegKey uninstall;
    std::vector<std::string> names;
    // A view that cannot be opened or listed is passed over, so the other one can still supply the
    // record.
    if (platform::OpenRegistryKey(registryRoot, view.view, kUninstallKey, uninstall) != 0 ||
        platform::ListRegistrySubkeys(uninstall, names) != 0) {
      continue;
    }
    for (const std::string& name : names) {
      std::optional<std::string> text = MatchEntry(registryRoot, view, name, query);
      // Choosing the smallest text makes the result independent of the order in which subkeys are
      // listed. The view label is the first field that differs, so a match labelled "32" beats one
      // labelled "64" although that view is searched later.
      if (text && (!best || *text < *best)) {
        best = std::move(text);
      }
    }
  }
  return best;
}

std::optional<std::string> FindInnoUninstallRecordForCaller(const std::string& registryRoot,
                                                            std::string_view targetPath,
                                                            std::string_view packageId,
                                                            const platform::CredentialSnapshot& caller) {
  return FindInnoUninstallRecord(registryRoot, targetPath, packageId, &caller, false, "", std::nullopt);
}

// The null caller passes the precondition of the search only because recovery mode is on.
std::optional<std::string> FindInnoUninstallRecordForRecovery(const std::string& registryRoot,
                                                              std::string_view targetPath,
                                                              std::string_view packageId) {
  return FindInnoUninstallRecord(registryRoot, targetPath, packageId, nullptr, true, "", std::nullopt);
}

std::optional<std::string> FindInnoUninstallRecordForIdentity(const std::string& registryRoot,
                                                              std::string_view targetPath,
                                                              std::string_view packageId,
                                                              std::string_view version,
                                                              std::int64_t buildNumber) {
  // The shared search takes an empty version as "do not compare", so letting one through would
  // accept an entry of any version.
  if (version.empty() || buildNumber < 0) {
    return std::nullopt;
  }
  return FindInnoUninstallRecord(registryRoot, targetPath, packageId, nullptr, true, version, buildNumber);
}

}  // namespace hoistwarden::trust
