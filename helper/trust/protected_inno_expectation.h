#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/release_descriptor.h"

namespace hoistwarden::trust {

// What a signed installer descriptor allows the helper to run. Text fields are native (UTF-8) text.
struct ProtectedInnoExpectation {
  std::vector<std::string> silentArgs;
  bool inheritInstallDirectory = false;
  bool relaunchAfterInstall = false;
  std::string installedExecutableRelativePath;
  std::string installedExecutableSha256;
  std::string logFileName;
  std::vector<std::string> signerCertificateSha256;
};

// One concrete installer run: which restaged installer, into which directory, for which version.
struct ProtectedInnoRunRequest {
  std::string installerPath;
  std::string installerSha256;
  std::string packageId;
  std::string version;
  std::int64_t buildNumber = 0;
  std::string targetPath;
  std::string targetParent;
  ProtectedInnoExpectation expectation;

  // Refuses a request whose fields are incomplete or whose installed executable leaves targetPath
  // (WindowsInnoPolicyError).
  void validate() const;
};

// Whether the switch is one a descriptor may list (kInnoAllowedSilentArgs, byte for byte).
bool IsInnoAllowedSilentArgument(std::string_view argument);

// The expectation read from a verified descriptor's signed install block, without defaults.
// WindowsInnoPolicyError for a refused block, JsonError for a missing or mistyped key.
ProtectedInnoExpectation BuildProtectedInnoExpectation(const ReleaseDescriptor& descriptor);

}  // namespace hoistwarden::trust
