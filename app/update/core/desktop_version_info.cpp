/*
 * Builds version values from loose text and compares two of them. fromParts parses the version
 * text, settles the build number, then keeps the version without its build metadata.
 * compareDesktopVersions looks at build numbers before versions and answers 0 when neither can
 * decide.
 */
#include "update/core/desktop_version_info.h"

#include <QStringList>

#include "update/core/update_error.h"
#include "update/core/update_integer.h"

namespace glowmere::update {

namespace {

QString writeVersionName(const SemanticVersion& version) {
  QString name = QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
  if (!version.preRelease.empty()) {
    QStringList identifiers;
    for (const SemanticVersionIdentifier& identifier : version.preRelease) {
      identifiers.append(identifierText(identifier));
    }
    name += QLatin1Char('-') + identifiers.join(QLatin1Char('.'));
  }
  return name;
}

}  // namespace

DesktopVersionInfo DesktopVersionInfo::fromParts(const std::optional<QString>& versionName,
                                                 const std::optional<QString>& buildNumber) {
  DesktopVersionInfo info;
  std::optional<SemanticVersion> parsed;
  if (versionName) {
    info.rawVersion_ = versionName->trimmed();
    // Blank text is no error: rawVersion_ becomes an empty string, while versionName_ and version_
    // stay absent.
    if (!info.rawVersion_->isEmpty()) {
      parsed = SemanticVersion::parse(*info.rawVersion_);
      if (!parsed) {
        throw UpdateFormatError(QStringLiteral("Could not parse \"%1\".").arg(*info.rawVersion_));
      }
    }
  }
  if (buildNumber) {
    info.buildNumber_ = readUpdateInteger(buildNumber->trimmed());
  }
  // For "1.4.0-beta.2+57" without a readable build-number text, this yields 57. It must read
  // parsed, because version_ is stored without build metadata.
  if (!info.buildNumber_ && parsed && !parsed->build.empty()) {
    info.buildNumber_ = readUpdateInteger(identifierText(parsed->build.front()));
  }
  if (parsed) {
    info.versionName_ = writeVersionName(*parsed);
    // Parsing the rewritten name again, here "1.4.0-beta.2", is what drops the build metadata.
    info.version_ = SemanticVersion::parse(*info.versionName_);
  }
  return info;
}

int compareDesktopVersions(const DesktopVersionInfo& left, const DesktopVersionInfo& right) {
  if (left.buildNumber() && right.buildNumber()) {
    // Build 7 of 2.0.0 comes before build 9 of 1.0.0. Comparing instead of subtracting avoids
    // 64-bit overflow.
    return *left.buildNumber() < *right.buildNumber() ? -1
                                                      : (*left.buildNumber() > *right.buildNumber() ? 1 : 0);
  }
  if (left.version() && right.version()) {
    return compareSemanticVersions(*left.version(), *right.version());
  }
  return 0;
}

}  // namespace glowmere::update
