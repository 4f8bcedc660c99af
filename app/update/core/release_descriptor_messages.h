/*
 * Holds the wording of the failures raised while a release.json is read and validated.
 * ReleaseDescriptor::validate and its helpers throw these texts as UpdateFormatError, one per
 * failure, and stop at the first. Names ending in Prefix are incomplete on their own: the throwing
 * code appends the rejected value. The two list functions build their text from a member's label
 * instead.
 */
#pragma once

#include <QString>

// Messages of the release descriptor's reader and validation, shared by the code and its tests.
namespace glowmere::update::release_descriptor_message {

// Reports the wrong shape of the member as a whole; a bad name or version inside it has a text of
// its own.
inline const QString kMinimumOSObject = QStringLiteral("release.json minimumOS must be an object.");
inline const QString kMinimumOSEntries =
    QStringLiteral("release.json minimumOS entries must use non-empty strings.");
inline const QString kDeltaArtifactsList = QStringLiteral("release.json deltaArtifacts must be a list.");
inline const QString kDeltaArtifactsEntries =
    QStringLiteral("release.json deltaArtifacts entries must be objects.");
// "release.json <label> must be a list." and "... must contain only strings."
inline QString stringListNotList(const QString& label) {
  // The label takes the place of %1, so "install.inno.silentArgs" gives "release.json
  // install.inno.silentArgs must be a list."
  return QStringLiteral("release.json %1 must be a list.").arg(label);
}
inline QString stringListEntry(const QString& label) {
  // Names the list but not the position of the entry that is not a string.
  return QStringLiteral("release.json %1 must contain only strings.").arg(label);
}

// Validation, in its order.
inline const QString kSchemaVersionPrefix = QStringLiteral("Unsupported release descriptor schema version: ");
// This text and the next four also answer a value made up only of whitespace, not just a missing
// one.
inline const QString kPackageId = QStringLiteral("release.json packageId is required.");
inline const QString kAppName = QStringLiteral("release.json appName is required.");
inline const QString kVersion = QStringLiteral("release.json version is required.");
inline const QString kPlatform = QStringLiteral("release.json platform is required.");
inline const QString kChannel = QStringLiteral("release.json channel is required.");
// An absent build number and 0 both pass this check; -1 is the first value that fails.
inline const QString kBuildNumber =
    QStringLiteral("release.json buildNumber must be zero or greater when provided.");
// Only the pkgInstaller kind turns a missing build number into a fault.
inline const QString kPkgBuildNumber =
    QStringLiteral("release.json buildNumber is required for pkgInstaller artifacts.");
// The kind is appended as read, so an empty kind leaves the text ending after the colon.
inline const QString kArtifactKindPrefix = QStringLiteral("Unsupported release artifact kind: ");
// A URL that has a scheme but also carries a fragment fails with this text too.
inline const QString kArtifactUrl = QStringLiteral("release.json artifact.url must be absolute.");
inline const QString kArtifactSha256 =
    QStringLiteral("release.json artifact.sha256 must be 64 lowercase hex characters.");
// Absence is held as -1 and the check is for less than 0, so a negative length gets the same
// answer as a missing one.
inline const QString kArtifactLength = QStringLiteral("release.json artifact.length is required.");
// The delta texts do not tell which entry of the list failed.
inline const QString kDeltaFromVersion =
    QStringLiteral("release.json deltaArtifacts.fromVersion is required.");
inline const QString kDeltaKindPrefix = QStringLiteral("Unsupported release delta artifact kind: ");
inline const QString kDeltaUrl = QStringLiteral("release.json deltaArtifacts.url must be absolute.");
inline const QString kDeltaSha256 =
    QStringLiteral("release.json deltaArtifacts.sha256 must be 64 lowercase hex characters.");
inline const QString kDeltaLength = QStringLiteral("release.json deltaArtifacts.length is required.");
inline const QString kInstallStrategy = QStringLiteral("release.json install.strategy is required.");
// Raised from the artifact's side of the pairing; kInnoStrategyArtifact covers the strategy's
// side.
inline const QString kInnoArtifactStrategy =
    QStringLiteral("release.json innoInstaller artifacts require install.strategy innoInstaller.");
// One text for two conditions: the wrong platform or the wrong strategy.
inline const QString kDmgStrategy =
    QStringLiteral("release.json dmg artifacts are only supported for macos wholeBundleReplace.");
inline const QString kDmgBlock =
    QStringLiteral("release.json install.macosDmg is required for dmg artifacts.");
inline const QString kDmgBundleName =
    QStringLiteral("release.json install.macosDmg.appBundleName must be a simple .app name.");
inline const QString kPkgArtifactStrategy =
    QStringLiteral("release.json pkgInstaller artifacts require install.strategy pkgInstaller on macos.");
inline const QString kPkgBlock =
    QStringLiteral("release.json install.macosPkg is required for pkgInstaller.");
// The mode is compared after normalization, so "installerApp" does not lead here.
inline const QString kPkgLaunchMode =
    QStringLiteral("release.json install.macosPkg.launchMode must be privilegedInstallerTool.");
inline const QString kPkgPackageIds =
    QStringLiteral("release.json install.macosPkg.expectedPackageIds must not be empty.");
inline const QString kPkgStrategyArtifact =
    QStringLiteral("release.json pkgInstaller strategy is only supported for pkgInstaller artifacts.");
// Raised when the strategy is innoInstaller but either the platform or the artifact kind does not
// match it.
inline const QString kInnoStrategyArtifact =
    QStringLiteral("release.json innoInstaller is only supported for windows installer artifacts.");
inline const QString kInnoBlock = QStringLiteral("release.json install.inno is required for innoInstaller.");

// Installer rules, in their order.
inline const QString kInnoFixedArguments =
    QStringLiteral("release.json install.inno.silentArgs must contain only unique, fixed safe arguments.");
// Covers three cases: no silent mode, both silent modes, or no /NORESTART.
inline const QString kInnoSilentMode = QStringLiteral(
    "release.json install.inno.silentArgs must include exactly one silent mode and /NORESTART.");
inline const QString kInnoInheritDirectory =
    QStringLiteral("release.json install.inno requires inherited install directory.");
inline const QString kInnoExecutablePath = QStringLiteral(
    "release.json install.inno.installedExecutableRelativePath must be a safe relative Windows executable "
    "path.");
inline const QString kInnoExecutableSha256 = QStringLiteral(
    "release.json install.inno.installedExecutableSha256 must be 64 lowercase hex characters.");
inline const QString kInnoLogFileName =
    QStringLiteral("release.json install.inno.logFileName must be a simple file name.");
inline const QString kInnoElevation =
    QStringLiteral("release.json install.inno requires protected elevation with requiresElevation=always.");
inline const QString kInnoThumbprintsRequired = QStringLiteral(
    "release.json install.inno.authenticode.sha256Thumbprints is required when Authenticode is required.");
inline const QString kInnoThumbprintForm =
    QStringLiteral("release.json Authenticode SHA-256 thumbprints must be 64 hex characters.");
// Two thumbprints that differ only in letter case count as duplicates.
inline const QString kInnoThumbprintsUnique =
    QStringLiteral("release.json Authenticode SHA-256 thumbprints must be unique.");
// Raised last of the installer rules, after the thumbprints themselves have passed.
inline const QString kInnoAuthenticode =
    QStringLiteral("release.json install.inno requires Authenticode verification.");

}  // namespace glowmere::update::release_descriptor_message
