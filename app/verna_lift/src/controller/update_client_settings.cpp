/*
 * Turns build-time macros into the release key entries, a single id and key pair, and the index
 * address.
 */
#include "src/controller/update_client_settings.h"

namespace glowmere::update {

ReleasePublicKeyEntries builtInReleasePublicKeys() {
  return {{QStringLiteral(GLOWMERE_RELEASE_KEY_ID), QStringLiteral(GLOWMERE_RELEASE_PUBLIC_KEY)}};
}

QUrl builtInReleaseIndexUrl() {
  return QUrl(QStringLiteral(GLOWMERE_RELEASE_INDEX_URL));
}

}  // namespace glowmere::update
