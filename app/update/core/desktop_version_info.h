#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "update/core/semantic_version.h"

namespace glowmere::update {

// A version of the application or of the update client: a semantic version and an optional build
// number. Immutable.
class DesktopVersionInfo {
 public:
  // Fails with the format error "Could not parse "<text>"." when a non-blank version text is not a
  // semantic version. A build-number text that is not an integer counts as absent, and the first
  // build identifier of the version stands in for it.
  static DesktopVersionInfo fromParts(const std::optional<QString>& versionName,
                                      const std::optional<QString>& buildNumber = std::nullopt);

  // The version text as given, trimmed.
  const std::optional<QString>& rawVersion() const { return rawVersion_; }
  // MAJOR.MINOR.PATCH[-PRE.RELEASE], never any build metadata.
  const std::optional<QString>& versionName() const { return versionName_; }
  const std::optional<SemanticVersion>& version() const { return version_; }
  const std::optional<std::int64_t>& buildNumber() const { return buildNumber_; }

 private:
  std::optional<QString> rawVersion_;
  std::optional<QString> versionName_;
  std::optional<SemanticVersion> version_;
  std::optional<std::int64_t> buildNumber_;
};

// Build numbers decide when both sides carry one; otherwise the semantic versions decide; a side
// without a version compares equal. Not transitive across values with and without build numbers,
// so it is no total order. Negative, zero or positive; never fails.
int compareDesktopVersions(const DesktopVersionInfo& left, const DesktopVersionInfo& right);

}  // namespace glowmere::update
