// ReleaseDescriptor::validate: the descriptor checks and the installer rules, in their order.

#include <QSet>
#include <QStringList>
#include <algorithm>

#include "update/core/release_descriptor.h"
#include "update/core/release_descriptor_messages.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// True for null, empty and whitespace-only text. Trimming here matters for values that are stored
// as read, such as appName.
bool isBlank(const QString& text) {
  return text.trimmed().isEmpty();
}

// The size test is needed because all_of holds for an empty text. With upperCaseAllowed false, one
// "A" among 64 digits is enough to fail; only the Authenticode thumbprints are checked with it
// true.
bool isHex64(const QString& text, bool upperCaseAllowed) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [&](QChar character) {
           return (character >= u'0' && character <= u'9') || (character >= u'a' && character <= u'f') ||
                  (upperCaseAllowed && character >= u'A' && character <= u'F');
         });
}

// Absolute: a scheme and nothing after a "#".
bool isAbsolute(const QUrl& url) {
  // An empty QUrl has no scheme and so is not absolute.
  return !url.scheme().isEmpty() && url.fragment().isEmpty();
}

bool containsAnyOf(const QString& text, QLatin1String characters) {
  return std::any_of(text.begin(), text.end(),
                     [&](QChar character) { return characters.contains(character); });
}

// Windows drops trailing dots and spaces from file names, so "app.exe." and "app.exe" would
// otherwise be two spellings of one file. Only the space character counts as a blank here.
bool endsWithDotOrBlank(const QString& text) {
  return text.endsWith(u'.') || text.endsWith(u' ');
}

// Takes a copy because it rewrites the separators; the descriptor keeps the path as it was read.
bool isSafeRelativeExecutablePath(QString path) {
  path.replace(u'\\', u'/');
  // After the replacement a leading slash stands for a rooted path as well as for a network path
  // that began with two backslashes.
  if (isBlank(path) || path.startsWith(u'/')) {
    return false;
  }
  // Catches "C:/app.exe" and also "C:app.exe", which Windows resolves against the current
  // directory of that drive.
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
    return false;
  }
  // The split keeps empty parts, so "bin//app.exe" and a trailing slash each yield an empty
  // segment and fail. "bin/../app.exe" fails at its second segment, which keeps the path from
  // climbing out of the install directory.
  for (const QString& segment : path.split(u'/')) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") ||
        endsWithDotOrBlank(segment) || containsAnyOf(segment, QLatin1String(":*?\"<>|"))) {
      return false;
    }
  }
  // Lowercasing accepts "App.EXE", in line with Windows names, which ignore case.
  return path.toLower().endsWith(QLatin1String(".exe"));
}

// Both separators are forbidden, so the name cannot lead into another directory and needs no
// splitting. The colon is forbidden too, since on Windows it marks a drive or an alternate stream.
bool isSimpleFileName(const QString& name) {
  return !isBlank(name) && name != QLatin1String(".") && name != QLatin1String("..") &&
         !containsAnyOf(name, QLatin1String("\\/:*?\"<>|")) && !endsWithDotOrBlank(name);
}

// Throws at the first broken rule, so moving a check changes which message a descriptor with
// several faults gets.
void validateInno(const ReleaseInnoInstall& inno) {
  // Matching is exact and case-sensitive: "/silent" is refused, and so is a switch that carries a
  // value, such as "/LOG=x".
  static const QSet<QString> kFixedArguments = {QStringLiteral("/CLOSEAPPLICATIONS"),
                                                QStringLiteral("/FORCECLOSEAPPLICATIONS"),
                                                QStringLiteral("/NOCANCEL"),
                                                QStringLiteral("/NORESTART"),
                                                QStringLiteral("/SILENT"),
                                                QStringLiteral("/SP-"),
                                                QStringLiteral("/SUPPRESSMSGBOXES"),
                                                QStringLiteral("/VERYSILENT")};
  QSet<QString> seen;
  for (const QString& argument : inno.silentArgs) {
    // The set of arguments already seen makes a repeated argument a fault even when it is
    // permitted once.
    if (!kFixedArguments.contains(argument) || seen.contains(argument)) {
      throw UpdateFormatError(release_descriptor_message::kInnoFixedArguments);
    }
    seen.insert(argument);
  }
  // Equal answers mean neither mode or both. With /VERYSILENT and /NORESTART the comparison is
  // false == true, so the check passes; adding /SILENT makes it true == true and fails.
  if (seen.contains(QStringLiteral("/SILENT")) == seen.contains(QStringLiteral("/VERYSILENT")) ||
      !seen.contains(QStringLiteral("/NORESTART"))) {
    throw UpdateFormatError(release_descriptor_message::kInnoSilentMode);
  }
  if (!inno.inheritInstallDirectory) {
    throw UpdateFormatError(release_descriptor_message::kInnoInheritDirectory);
  }
  if (!isSafeRelativeExecutablePath(inno.installedExecutableRelativePath)) {
    throw UpdateFormatError(release_descriptor_message::kInnoExecutablePath);
  }
  // Lowercase only, unlike the thumbprints below.
  if (!isHex64(inno.installedExecutableSha256, false)) {
    throw UpdateFormatError(release_descriptor_message::kInnoExecutableSha256);
  }
  if (!isSimpleFileName(inno.logFileName)) {
    throw UpdateFormatError(release_descriptor_message::kInnoLogFileName);
  }
  if (inno.requiresElevation != QLatin1String("always")) {
    throw UpdateFormatError(release_descriptor_message::kInnoElevation);
  }
  const std::vector<QString>& thumbprints = inno.authenticode.sha256Thumbprints;
  // An empty list that is not required goes on to the last check, which fails with its own
  // message.
  if (inno.authenticode.required && thumbprints.empty()) {
    throw UpdateFormatError(release_descriptor_message::kInnoThumbprintsRequired);
  }
  if (!std::all_of(thumbprints.begin(), thumbprints.end(),
                   [](const QString& thumbprint) { return isHex64(thumbprint, true); })) {
    throw UpdateFormatError(release_descriptor_message::kInnoThumbprintForm);
  }
  // Letter case is folded because both cases passed the form check, and "AB" and "ab" stand for
  // the same byte.
  QSet<QString> folded;
  for (const QString& thumbprint : thumbprints) {
    if (folded.contains(thumbprint.toLower())) {
      throw UpdateFormatError(release_descriptor_message::kInnoThumbprintsUnique);
    }
    folded.insert(thumbprint.toLower());
  }
  // Together with the earlier checks this means an accepted block has Authenticode required and at
  // least one well-formed thumbprint.
  if (!inno.authenticode.required) {
    throw UpdateFormatError(release_descriptor_message::kInnoAuthenticode);
  }
}

// Ties artifact kind, platform and strategy together from both sides: first what each kind
// demands, then what each installer strategy demands. A zip with "wholeBundleReplace" matches none
// of the branches and passes; a zip with "pkgInstaller" gets past the kind branches and fails in
// the strategy ones.
void validateInstall(const ReleaseInstall& install, const QString& kind, const QString& platform) {
  const QString& strategy = install.strategy;
  if (isBlank(strategy)) {
    throw UpdateFormatError(release_descriptor_message::kInstallStrategy);
  }
  // Without this, an installer artifact under another strategy would skip the innoInstaller branch
  // at the end, and with it all installer rules.
  if (kind == QLatin1String("innoInstaller") && strategy != QLatin1String("innoInstaller")) {
    throw UpdateFormatError(release_descriptor_message::kInnoArtifactStrategy);
  }
  if (kind == QLatin1String("dmg")) {
    if (platform != QLatin1String("macos") || strategy != QLatin1String("wholeBundleReplace")) {
      throw UpdateFormatError(release_descriptor_message::kDmgStrategy);
    }
    // The block is optional in the type, so its presence has to be settled before it is
    // dereferenced.
    if (!install.macosDmg) {
      throw UpdateFormatError(release_descriptor_message::kDmgBlock);
    }
    // The suffix is case-sensitive, and a slash would turn the bundle name into a path.
    if (!install.macosDmg->appBundleName.endsWith(QLatin1String(".app")) ||
        install.macosDmg->appBundleName.contains(u'/')) {
      throw UpdateFormatError(release_descriptor_message::kDmgBundleName);
    }
  }
  if (kind == QLatin1String("pkgInstaller")) {
    if (platform != QLatin1String("macos") || strategy != QLatin1String("pkgInstaller")) {
      throw UpdateFormatError(release_descriptor_message::kPkgArtifactStrategy);
    }
    if (!install.macosPkg) {
      throw UpdateFormatError(release_descriptor_message::kPkgBlock);
    }
    // Goes through the normalized form so that the field's default, "installerApp", is accepted as
    // well.
    if (install.macosPkg->normalizedLaunchMode() != QLatin1String("privilegedInstallerTool")) {
      throw UpdateFormatError(release_descriptor_message::kPkgLaunchMode);
    }
    if (install.macosPkg->expectedPackageIds.empty()) {
      throw UpdateFormatError(release_descriptor_message::kPkgPackageIds);
    }
  }
  if (strategy == QLatin1String("pkgInstaller") && kind != QLatin1String("pkgInstaller")) {
    throw UpdateFormatError(release_descriptor_message::kPkgStrategyArtifact);
  }
  if (strategy == QLatin1String("innoInstaller")) {
    // The platform is tested here because the kind check above looks only at the strategy: an
    // innoInstaller artifact for macos gets this far and fails.
    if (platform != QLatin1String("windows") || kind != QLatin1String("innoInstaller")) {
      throw UpdateFormatError(release_descriptor_message::kInnoStrategyArtifact);
    }
    if (!install.inno) {
      throw UpdateFormatError(release_descriptor_message::kInnoBlock);
    }
    validateInno(*install.inno);
  }
}

}  // namespace

void ReleaseDescriptor::validate() const {
  // An absent version is held as 0, so its message ends in "0".
  if (schemaVersion != 3) {
    throw UpdateFormatError(release_descriptor_message::kSchemaVersionPrefix +
                            QString::number(schemaVersion));
  }
  if (isBlank(packageId)) throw UpdateFormatError(release_descriptor_message::kPackageId);
  if (isBlank(appName)) throw UpdateFormatError(release_descriptor_message::kAppName);
  if (isBlank(version)) throw UpdateFormatError(release_descriptor_message::kVersion);
  if (isBlank(platform)) throw UpdateFormatError(release_descriptor_message::kPlatform);
  if (isBlank(channel)) throw UpdateFormatError(release_descriptor_message::kChannel);
  // The optional is tested first; a descriptor without a build number passes.
  if (buildNumber && *buildNumber < 0) throw UpdateFormatError(release_descriptor_message::kBuildNumber);
  if (artifact.kind == QLatin1String("pkgInstaller") && !buildNumber)
    throw UpdateFormatError(release_descriptor_message::kPkgBuildNumber);

  static const QStringList kArtifactKinds = {QStringLiteral("zip"), QStringLiteral("dmg"),
                                             QStringLiteral("pkgInstaller"), QStringLiteral("innoInstaller")};
  // Has to come before validateInstall, which has no branch that rejects an unknown kind.
  if (!kArtifactKinds.contains(artifact.kind))
    throw UpdateFormatError(release_descriptor_message::kArtifactKindPrefix + artifact.kind);
  if (!isAbsolute(artifact.url)) throw UpdateFormatError(release_descriptor_message::kArtifactUrl);
  if (!isHex64(artifact.sha256, false)) throw UpdateFormatError(release_descriptor_message::kArtifactSha256);
  // 0 is accepted; -1 is how an absent length is held.
  if (artifact.length < 0) throw UpdateFormatError(release_descriptor_message::kArtifactLength);

  // Deltas are held to the same URL, digest and length rules as the main artifact. An empty list
  // passes.
  for (const ReleaseDeltaArtifact& delta : deltaArtifacts) {
    if (isBlank(delta.fromVersion)) throw UpdateFormatError(release_descriptor_message::kDeltaFromVersion);
    if (delta.kind != QLatin1String("bsdiff"))
      throw UpdateFormatError(release_descriptor_message::kDeltaKindPrefix + delta.kind);
    if (!isAbsolute(delta.url)) throw UpdateFormatError(release_descriptor_message::kDeltaUrl);
    if (!isHex64(delta.sha256, false)) throw UpdateFormatError(release_descriptor_message::kDeltaSha256);
    if (delta.length < 0) throw UpdateFormatError(release_descriptor_message::kDeltaLength);
  }
  // Runs last because it relies on a known artifact kind and a platform that is not blank.
  validateInstall(install, artifact.kind, platform);
}

}  // namespace glowmere::update
