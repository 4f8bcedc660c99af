#pragma once

#include <QString>
#include <QUrl>

#include "update/core/release_public_keys.h"

namespace glowmere::update {

// The package this installation updates.
inline const QString kExpectedPackageId = QStringLiteral("brightfoldinc_glowmere");

// The release-signing key table and the release index address this build was configured with.
ReleasePublicKeyEntries builtInReleasePublicKeys();
QUrl builtInReleaseIndexUrl();

}  // namespace glowmere::update
