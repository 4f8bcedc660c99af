/*
 * Tests the redirect count, then the target, then the step down from https, and returns the first
 * reason that applies.
 */
#include "update/io/redirect_rule.h"

namespace glowmere::update {

std::optional<QString> refuseRedirect(const QUrl& from, const QUrl& to, int followed) {
  // With 4 followed, the fifth redirect may go on; with 5, the sixth is refused.
  if (followed >= kMaxUpdateRedirects) {
    return QStringLiteral("Too many redirects");
  }
  if (!to.isValid() || (to.scheme() != QStringLiteral("http") && to.scheme() != QStringLiteral("https"))) {
    return QStringLiteral("Redirect to an unsupported address: %1").arg(to.toString());
  }
  if (from.scheme() == QStringLiteral("https") && to.scheme() == QStringLiteral("http")) {
    return QStringLiteral("Redirect from https to http refused: %1").arg(to.toString());
  }
  return std::nullopt;
}

}  // namespace glowmere::update
