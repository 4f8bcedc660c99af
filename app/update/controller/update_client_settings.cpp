#include "update/controller/update_client_settings.h"

namespace glowmere::update {

namespace {

// The key this build trusts, kept in the program as one line that scripts/package reads to refuse a
// release signed with another key, or a program that trusts the test key.
[[gnu::used]] constexpr char kTrustedReleaseKeyRecord[] =
    "glowmere-trusted-release-key " GLOWMERE_RELEASE_KEY_ID " " GLOWMERE_RELEASE_PUBLIC_KEY "\n";

}  // namespace

ReleasePublicKeyEntries builtInReleasePublicKeys() {
  return {{QStringLiteral(GLOWMERE_RELEASE_KEY_ID), QStringLiteral(GLOWMERE_RELEASE_PUBLIC_KEY)}};
}

QUrl builtInReleaseIndexUrl() {
  return QUrl(QStringLiteral(GLOWMERE_RELEASE_INDEX_URL));
}

}  // namespace glowmere::update
