/*
 * Turns the install section of a release descriptor into a normalized JSON object, and checks such
 * an object against the artifact it belongs to. Parsing reads the strategy and whichever installer
 * blocks are present, fills in defaults and leaves most judgement of values to validation.
 * Validation expects the effective form, because the package rules accept only the launch mode
 * which that form produces. No state is kept between calls, and a refusal leaves as a JsonError
 * without a partial result.
 */
#include "core/release_install_section.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/descriptor_member_readers.h"
#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "core/semantic_version.h"
#include "core/text_validators.h"

namespace hoistwarden {

namespace msg = descriptor_message;

namespace {

constexpr std::string_view kPkgDefaultLaunchMode = "installerApp";
constexpr std::string_view kPkgPrivilegedLaunchMode = "privilegedInstallerTool";

// Missing optional members become explicit values here, so a descriptor that omits
// "relaunchAfterInstall" normalizes to the same object as one that writes true. The executable
// path and hash have no default and must be present and non-empty.
JsonValue ParseInnoBlock(const JsonValue& inno) {
  bool required = false;
  JsonArray thumbprints;
  if (const JsonValue* authenticode = FindJsonMember(inno, "authenticode")) {
    required = FindJsonBoolOr(*authenticode, "required", false);
    thumbprints = FindJsonStringList(*authenticode, "sha256Thumbprints");
  }
  JsonArray silent_args = FindJsonStringList(inno, "silentArgs");
  const bool inherit = FindJsonBoolOr(inno, "inheritInstallDirectory", true);
  std::string executable_path = RequireNonEmptyJsonString(inno, "installedExecutableRelativePath");
  std::string executable_sha256 = RequireNonEmptyJsonString(inno, "installedExecutableSha256");
  std::string log_file_name = FindJsonStringOr(inno, "logFileName", kDefaultInnoLogFileName);
  const bool relaunch = FindJsonBoolOr(inno, "relaunchAfterInstall", true);
  std::string elevation = FindJsonStringOrEmpty(inno, "requiresElevation");

  JsonObject authenticode{{"required", MakeJsonBool(required)}};
  // An empty thumbprint list is left out, while silentArgs is written even when empty. This shape
  // ends up in the normalized text, so treating the two alike would change the bytes that are
  // signed.
  if (!thumbprints.empty()) {
    authenticode.emplace("sha256Thumbprints", MakeJsonArray(std::move(thumbprints)));
  }
  return MakeJsonObject({
      {"authenticode", MakeJsonObject(std::move(authenticode))},
      {"inheritInstallDirectory", MakeJsonBool(inherit)},
      {"installedExecutableRelativePath", MakeJsonString(std::move(executable_path))},
      {"installedExecutableSha256", MakeJsonString(std::move(executable_sha256))},
      {"logFileName", MakeJsonString(std::move(log_file_name))},
      {"relaunchAfterInstall", MakeJsonBool(relaunch)},
      {"requiresElevation", MakeJsonString(std::move(elevation))},
      {"silentArgs", MakeJsonArray(std::move(silent_args))},
  });
}

JsonValue ParseDmgBlock(const JsonValue& dmg) {
  std::string bundle_name = RequireNonEmptyJsonString(dmg, "appBundleName");
  const bool verify = FindJsonBoolOr(dmg, "verifyPrimarySignature", true);
  return MakeJsonObject({
      {"appBundleName", MakeJsonString(std::move(bundle_name))},
      {"verifyPrimarySignature", MakeJsonBool(verify)},
  });
}

JsonValue ParsePkgBlock(const JsonValue& pkg, bool effective) {
  std::string launch_mode = FindJsonStringOr(pkg, "launchMode", kPkgDefaultLaunchMode);
  // Only the default mode is replaced; another value passes through unchanged and is left for
  // validation to refuse. With effective false even the default stays as written, which keeps the
  // signed form faithful to the descriptor.
  if (effective && launch_mode == kPkgDefaultLaunchMode) {
    launch_mode = kPkgPrivilegedLaunchMode;
  }
  JsonArray package_ids = FindJsonStringList(pkg, "expectedPackageIds");
  const bool relaunch = FindJsonBoolOr(pkg, "relaunchAfterInstall", false);
  return MakeJsonObject({
      {"expectedPackageIds", MakeJsonArray(std::move(package_ids))},
      {"launchMode", MakeJsonString(std::move(launch_mode))},
      {"relaunchAfterInstall", MakeJsonBool(relaunch)},
  });
}

bool IsHexDigit(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// AuthenticodeThumbprintPattern: 64 hexadecimal digits of either case.
bool IsAuthenticodeThumbprint(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), IsHexDigit);
}

// Changes A to Z only and ignores the locale, so bytes outside ASCII stay as they are.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  });
  return lower;
}

bool IsInnoLogFileName(std::string_view name) {
  constexpr std::string_view kForbidden = "\\/:*?\"<>|";
  // The trim test has to come first: it refuses empty and all-blank names, which makes the later
  // back() calls valid. Separators are forbidden, so the name cannot carry a directory.
  return !TrimAsciiWhitespace(name).empty() && name != "." && name != ".." &&
         name.find_first_of(kForbidden) == std::string_view::npos && name.back() != '.' && name.back() != ' ';
}

void ValidateInnoSilentArgs(const JsonValue& inno) {
  const JsonArray args = FindJsonStringList(inno, "silentArgs");
  // Holds views rather than copies, so args must stay alive and unchanged for as long as seen is
  // used.
  std::vector<std::string_view> seen;
  for (const JsonValue& item : args) {
    const std::string_view arg = AsJsonString(item);
    const bool allowed = std::find(kInnoAllowedSilentArgs.begin(), kInnoAllowedSilentArgs.end(), arg) !=
                         kInnoAllowedSilentArgs.end();
    if (!allowed || std::find(seen.begin(), seen.end(), arg) != seen.end()) {
      throw JsonError(msg::kInnoArgumentVector);
    }
    seen.push_back(arg);
  }
  const auto has = [&seen](std::string_view arg) {
    return std::find(seen.begin(), seen.end(), arg) != seen.end();
  };
  // Comparing the two flags for equality refuses both cases at once: neither switch present (false
  // == false) and both present (true == true). Exactly one of them must be given, together with
  // /NORESTART.
  if (has("/SILENT") == has("/VERYSILENT") || !has("/NORESTART") ||
      !FindJsonBoolOr(inno, "inheritInstallDirectory", true)) {
    throw JsonError(msg::kInnoSilentArgs);
  }
}

void ValidateInnoThumbprints(const JsonValue& inno) {
  const JsonValue* authenticode = FindJsonMember(inno, "authenticode");
  const JsonArray thumbprints =
      authenticode != nullptr ? FindJsonStringList(*authenticode, "sha256Thumbprints") : JsonArray{};
  // An absent block, required not being true, and an empty list are all refused alike, so the
  // defaults that parsing fills in for a missing block do not pass.
  if (authenticode == nullptr || !FindJsonBoolOr(*authenticode, "required", false) || thumbprints.empty()) {
    throw JsonError(msg::kInnoThumbprintsRequired);
  }
  std::vector<std::string> seen;
  for (const JsonValue& item : thumbprints) {
    const std::string& thumbprint = AsJsonString(item);
    // Duplicates are compared in lower case because either case is accepted: "AB..." and "ab..."
    // are the same thumbprint and count as a repeat.
    std::string lower = AsciiLower(thumbprint);
    if (!IsAuthenticodeThumbprint(thumbprint) || std::find(seen.begin(), seen.end(), lower) != seen.end()) {
      throw JsonError(msg::kInnoThumbprint);
    }
    seen.push_back(std::move(lower));
  }
}

void ValidateInnoRules(const JsonValue& section) {
  const JsonValue& inno = RequireJsonMember(section, "inno");
  // The readers give "" for a missing member, and both checks refuse an empty text, so absence and
  // a bad value end in the same message. Upper-case hash digits are refused here, unlike in
  // thumbprints.
  if (!ValidateReleaseRelativePath(FindJsonStringOrEmpty(inno, "installedExecutableRelativePath")) ||
      !core::IsLowerHexSha256(FindJsonStringOrEmpty(inno, "installedExecutableSha256"))) {
    throw JsonError(msg::kInnoExecutable);
  }
  ValidateInnoSilentArgs(inno);
  if (!IsInnoLogFileName(FindJsonStringOr(inno, "logFileName", kDefaultInnoLogFileName))) {
    throw JsonError(msg::kInnoLogFileName);
  }
  // There is no default that passes: an absent member was normalized to "" and is refused, so the
  // descriptor has to state "always" itself.
  if (FindJsonStringOrEmpty(inno, "requiresElevation") != "always") {
    throw JsonError(msg::kInnoElevation);
  }
  ValidateInnoThumbprints(inno);
}

bool IsDmgBundleName(std::string_view name) {
  return name.size() >= 4 && name.ends_with(".app") && name.find('/') == std::string_view::npos;
}

}  // namespace

JsonValue ParseReleaseInstallSpec(const JsonValue& section, bool effective) {
  // Each block is parsed if present, whether or not it matches the strategy; the pairing is
  // checked in ValidateReleaseInstallSpec.
  JsonObject normalized{{"strategy", MakeJsonString(RequireTrimmedJsonString(section, "strategy"))}};
  if (const JsonValue* inno = FindJsonMember(section, "inno")) {
    normalized.emplace("inno", ParseInnoBlock(*inno));
  }
  if (const JsonValue* dmg = FindJsonMember(section, "macosDmg")) {
    normalized.emplace("macosDmg", ParseDmgBlock(*dmg));
  }
  if (const JsonValue* pkg = FindJsonMember(section, "macosPkg")) {
    normalized.emplace("macosPkg", ParsePkgBlock(*pkg, effective));
  }
  return MakeJsonObject(std::move(normalized));
}

void ValidateReleaseInstallSpec(std::string_view artifact_kind, std::string_view platform,
                                bool has_build_number, const JsonValue& effective_install) {
  const std::string strategy = RequireNonEmptyJsonString(effective_install, "strategy");
  // These two checks start from the strategy and the branches below start from the artifact kind.
  // Both directions are needed: the branches alone would let an installer strategy through with a
  // kind they do not handle.
  if (strategy == "pkgInstaller" && artifact_kind != "pkgInstaller") {
    throw JsonError(msg::kPkgStrategyArtifact);
  }
  if (strategy == "innoInstaller" && (platform != "windows" || artifact_kind != "innoInstaller")) {
    throw JsonError(msg::kInnoStrategyArtifact);
  }
  if (artifact_kind == "dmg") {
    if (platform != "macos" || strategy != "wholeBundleReplace") {
      throw JsonError(msg::kDmgStrategy);
    }
    const JsonValue& dmg = RequireJsonMember(effective_install, "macosDmg");
    if (!IsDmgBundleName(FindJsonStringOrEmpty(dmg, "appBundleName"))) {
      throw JsonError(msg::kDmgBundleName);
    }
  } else if (artifact_kind == "pkgInstaller") {
    if (platform != "macos" || strategy != "pkgInstaller" || !has_build_number) {
      throw JsonError(msg::kPkgStrategy);
    }
    const JsonValue& pkg = RequireJsonMember(effective_install, "macosPkg");
    // A section parsed with effective false and the default launch mode fails here, because
    // "installerApp" has not yet been replaced.
    if (FindJsonStringOrEmpty(pkg, "launchMode") != kPkgPrivilegedLaunchMode ||
        FindJsonStringList(pkg, "expectedPackageIds").empty()) {
      throw JsonError(msg::kPkgMetadata);
    }
  } else if (artifact_kind == "innoInstaller") {
    if (platform != "windows" || strategy != "innoInstaller") {
      throw JsonError(msg::kInnoStrategy);
    }
    ValidateInnoRules(effective_install);
  }
}

bool ValidateReleaseRelativePath(std::string_view path) {
  // Refusing ":" anywhere covers drive prefixes such as "C:" as well as stream names after a file
  // name.
  if (path.empty() || path.front() == '/' || path.front() == '\\' ||
      path.find(':') != std::string_view::npos) {
    return false;
  }
  constexpr std::string_view kForbidden = "*?\"<>|";
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing separator is seen. For "bin/" the first
  // segment is "bin" and start becomes 4, equal to the size; the next segment is empty and the
  // path is refused.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.back() == '.' ||
        segment.back() == ' ' || segment.find_first_of(kForbidden) != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  // The segments are already known to be well formed, so only the ending is left to test;
  // "bin/App.EXE" passes because the case is folded.
  return path.size() >= 4 && AsciiLower(path.substr(path.size() - 4)) == ".exe";
}

}  // namespace hoistwarden
