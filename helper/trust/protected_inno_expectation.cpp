/*
 * Reads the install block of a release descriptor into a strict expectation, and checks a concrete
 * run request against it. BuildProtectedInnoExpectation first settles that the descriptor is for
 * this kind of installer, then reads the plain fields, the signer allowlist and the silent
 * switches, and raises at the first thing it refuses, so no partly filled expectation gets out.
 * The request's validate() works without the descriptor: it tests the fields again and proves that
 * the installed executable lies below the target directory.
 */
#include "trust/protected_inno_expectation.h"

#include <algorithm>
#include <filesystem>

#include "core/json_value.h"
#include "core/release_install_section.h"
#include "core/text_validators.h"
#include "trust/inno_descriptor_text.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Returns the thumbprints in descriptor order. A missing list and an empty one are refused alike,
// since neither names a signer.
std::vector<std::string> ReadSignerAllowlist(const JsonValue& authenticode) {
  const JsonValue* thumbprints = FindJsonMember(authenticode, "sha256Thumbprints");
  if (thumbprints == nullptr || AsJsonArray(*thumbprints).empty()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNoAllowlist);
  }
  std::vector<std::string> allowlist;
  for (const JsonValue& item : AsJsonArray(*thumbprints)) {
    std::string thumbprint = NormalizeInnoSha256Hex(AsJsonString(item));
    // Compared after normalizing, so two spellings that normalize to the same digest count as a
    // duplicate.
    if (Contains(allowlist, thumbprint)) {
      ThrowWindowsInnoPolicyError(inno_policy_message::kDuplicateThumbprint);
    }
    allowlist.push_back(std::move(thumbprint));
  }
  return allowlist;
}

// Accepts a list with exactly one silent mode and "/NORESTART". Given allowed switches,
// "/VERYSILENT" with "/NORESTART" passes, "/SILENT" with "/VERYSILENT" raises
// kMultipleSilentModes, and "/VERYSILENT" alone raises kNotSilent.
std::vector<std::string> ReadSilentArguments(const JsonValue& inno) {
  std::vector<std::string> arguments;
  bool silent_mode = false;
  for (const JsonValue& item : AsJsonArray(RequireJsonMember(inno, "silentArgs"))) {
    const std::string& argument = AsJsonString(item);
    // A switch given twice stops here, so a second "/SILENT" is reported as unsafe arguments and
    // not as a second silent mode.
    if (!IsInnoAllowedSilentArgument(argument) || Contains(arguments, argument)) {
      ThrowWindowsInnoPolicyError(inno_policy_message::kUnsafeArguments);
    }
    if (argument == "/SILENT" || argument == "/VERYSILENT") {
      if (silent_mode) {
        ThrowWindowsInnoPolicyError(inno_policy_message::kMultipleSilentModes);
      }
      silent_mode = true;
    }
    arguments.push_back(InnoDescriptorStringToWide(argument));
  }
  if (!silent_mode || !Contains(arguments, "/NORESTART")) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNotSilent);
  }
  return arguments;
}

}  // namespace

bool IsInnoAllowedSilentArgument(std::string_view argument) {
  return std::find(kInnoAllowedSilentArgs.begin(), kInnoAllowedSilentArgs.end(), argument) !=
         kInnoAllowedSilentArgs.end();
}

ProtectedInnoExpectation BuildProtectedInnoExpectation(const ReleaseDescriptor& descriptor) {
  // The strategy is read last, so a descriptor for another platform or artifact kind gets the
  // policy error even if it has no strategy at all.
  if (descriptor.platform != "windows" || descriptor.artifact.kind != "innoInstaller" ||
      AsJsonString(RequireJsonMember(descriptor.install, "strategy")) != "innoInstaller") {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNotInnoInstaller);
  }
  const JsonValue& inno = RequireJsonMember(descriptor.install, "inno");
  ProtectedInnoExpectation expectation;
  expectation.inheritInstallDirectory = AsJsonBool(RequireJsonMember(inno, "inheritInstallDirectory"));
  expectation.relaunchAfterInstall = AsJsonBool(RequireJsonMember(inno, "relaunchAfterInstall"));
  expectation.installedExecutableRelativePath =
      InnoDescriptorStringToWide(AsJsonString(RequireJsonMember(inno, "installedExecutableRelativePath")));
  expectation.installedExecutableSha256 =
      NormalizeInnoSha256Hex(AsJsonString(RequireJsonMember(inno, "installedExecutableSha256")));
  expectation.logFileName = InnoDescriptorStringToWide(AsJsonString(RequireJsonMember(inno, "logFileName")));

  // inheritInstallDirectory and requiresElevation have one accepted value each, whereas
  // relaunchAfterInstall is only recorded and may be either.
  if (!expectation.inheritInstallDirectory ||
      !IsSafeRelativeExecutablePath(expectation.installedExecutableRelativePath) ||
      !IsSafeInnoLeafName(expectation.logFileName) ||
      AsJsonString(RequireJsonMember(inno, "requiresElevation")) != "always") {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNoAuthority);
  }
  const JsonValue& authenticode = RequireJsonMember(inno, "authenticode");
  // The flag must be present and true; an allowlist beside a false flag is not even read.
  if (!AsJsonBool(RequireJsonMember(authenticode, "required"))) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNoAuthenticode);
  }
  expectation.signerCertificateSha256 = ReadSignerAllowlist(authenticode);
  expectation.silentArgs = ReadSilentArguments(inno);
  return expectation;
}

void ProtectedInnoRunRequest::validate() const {
  const std::filesystem::path target{targetPath};
  // Joining with an absolute right-hand path would discard the target, and ".." elements could
  // climb out of it. Normalizing first makes the prefix test below see the real destination.
  const std::string installed =
      (target.lexically_normal() / expectation.installedExecutableRelativePath).lexically_normal().native();
  // A build number of 0 is valid, a negative one is not. The target path has to be canonical
  // because the prefix below is built from its raw text.
  if (installerPath.empty() || installerSha256.size() != core::kSha256HexLength || packageId.empty() ||
      version.empty() || buildNumber < 0 || !IsCanonicalAbsoluteInnoPath(targetPath) ||
      !IsSafeRelativeExecutablePath(expectation.installedExecutableRelativePath) ||
      expectation.installedExecutableSha256.size() != core::kSha256HexLength ||
      !std::filesystem::path(installed).has_parent_path() || expectation.signerCertificateSha256.empty()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kInvalidExpectation);
  }
  // Exact prefix: paths are case-sensitive here.
  const std::string prefix = targetPath + "/";
  // The slash belongs to the prefix: for target "/opt/app", "/opt/app/bin/tool" passes but
  // "/opt/application/tool" does not. The size test also refuses a path with nothing after the
  // prefix.
  if (installed.size() <= prefix.size() || installed.compare(0, prefix.size(), prefix) != 0) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kEscapesRoot);
  }
}

}  // namespace hoistwarden::trust
