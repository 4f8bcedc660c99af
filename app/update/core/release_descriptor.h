#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "update/core/json_value.h"
#include "update/core/release_signature.h"
#include "update/core/update_instant.h"

namespace glowmere::update {

// The artifact a release installs: "zip", "innoInstaller", "dmg" or "pkgInstaller".
struct ReleaseArtifact {
  QString kind;
  QUrl url;
  QString sha256;
  // -1 when absent.
  std::int64_t length = -1;
};

// Read, validated and written back; never downloaded.
struct ReleaseDeltaArtifact {
  QString fromVersion;
  QString kind;
  QUrl url;
  QString sha256;
  std::int64_t length = -1;
};

struct ReleaseAuthenticodePolicy {
  bool required = false;
  std::vector<QString> sha256Thumbprints;
};

// How an installer artifact is run on Windows.
struct ReleaseInnoInstall {
  std::vector<QString> silentArgs;
  bool inheritInstallDirectory = true;
  QString installedExecutableRelativePath;
  QString installedExecutableSha256;
  QString logFileName = QStringLiteral("verna_lift_inno_install.log");
  bool relaunchAfterInstall = true;
  QString requiresElevation;
  ReleaseAuthenticodePolicy authenticode;
};

// The two macOS blocks are only read, validated and written back here.
struct ReleaseMacOSDmgInstall {
  QString appBundleName;
  bool verifyPrimarySignature = true;
};

struct ReleaseMacOSPkgInstall {
  // As read.
  QString launchMode = QStringLiteral("installerApp");
  std::vector<QString> expectedPackageIds;
  bool relaunchAfterInstall = false;

  // "installerApp" reads as "privilegedInstallerTool".
  QString normalizedLaunchMode() const;
};

struct ReleaseInstall {
  // Trimmed.
  QString strategy;
  std::optional<ReleaseInnoInstall> inno;
  std::optional<ReleaseMacOSDmgInstall> macosDmg;
  std::optional<ReleaseMacOSPkgInstall> macosPkg;
};

// The signed release descriptor, "release.json": the authority for what a release is and how it is
// installed. Immutable after reading.
struct ReleaseDescriptor {
  // 0 when absent.
  std::int64_t schemaVersion = 0;
  // Trimmed; `appName` as read.
  QString packageId;
  QString appName;
  QString version;
  std::optional<std::int64_t> buildNumber;
  QString platform;
  // "stable" when absent.
  QString channel;
  ReleaseArtifact artifact;
  ReleaseInstall install;
  std::optional<ReleaseSignature> signature;
  // As read; empty when absent.
  QString minimumUpdaterVersion;
  // Platform name to minimum OS version, both trimmed.
  std::map<QString, QString, Utf16KeyLess> minimumOS;
  std::vector<ReleaseDeltaArtifact> deltaArtifacts;
  UpdateInstant generatedAt;

  // Reads a decoded descriptor and validates it. Fails with the first format error, or a type error
  // for a member of the wrong JSON type.
  static ReleaseDescriptor fromJson(const JsonValue::Object& object);
  // The checks in their order; the first fault fails with its format error.
  void validate() const;

  // The written form; defaults are written like read values, so they are signed.
  JsonValue toJson() const;
  // The written form with the signature's value emptied, and its sorted compact bytes.
  JsonValue toCanonicalSignatureJson() const;
  QByteArray canonicalSignatureBytes() const;
  // The release manifest: the written form, signature value included, as sorted compact UTF-8
  // without a trailing newline.
  QByteArray manifestBytes() const;

  std::optional<QString> minimumOSForPlatform(const QString& platformName) const;
};

}  // namespace glowmere::update
