#pragma once

#include <QString>

namespace glowmere::update {

// The platform this build installs for, where the release formats name "windows" for the Windows
// build. Routines that depend on it take it as a parameter, so the Windows rules stay testable.
inline const QString kUpdatePlatform = QStringLiteral("linux");
// The one channel this installation follows.
inline const QString kUpdateChannel = QStringLiteral("stable");
// The version of this update client; a release may require a newer one.
inline const QString kUpdaterVersion = QStringLiteral("3.2.1");

}  // namespace glowmere::update
