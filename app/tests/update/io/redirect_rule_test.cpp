/*
 * Checks which redirects may be followed, judged from the two addresses and the number already
 * followed. An https source must stay on https, while an http source may go to either.
 */
#include "update/io/redirect_rule.h"

#include <gtest/gtest.h>

namespace glowmere::update {
namespace {

TEST(RedirectRuleTest, FollowsAtMostFiveSafeRedirects) {
  struct Row {
    const char* from;
    const char* to;
    int followed;
    // Empty when the redirect may be followed.
    std::optional<QString> refusal;
  };
  // The limit sits between 4 and 5: with 4 followed the fifth is still allowed, with 5 the sixth
  // is refused. The refusals over a scheme quote the target address.
  const Row rows[] = {
      {"http://a.invalid/x", "http://b.invalid/y", 0, std::nullopt},
      {"http://a.invalid/x", "https://b.invalid/y", 4, std::nullopt},
      {"https://a.invalid/x", "https://b.invalid/y", 0, std::nullopt},
      {"http://a.invalid/x", "http://b.invalid/y", 5, QStringLiteral("Too many redirects")},
      {"https://a.invalid/x", "http://b.invalid/y", 0,
       QStringLiteral("Redirect from https to http refused: http://b.invalid/y")},
      {"http://a.invalid/x", "file:///etc/hostname", 0,
       QStringLiteral("Redirect to an unsupported address: file:///etc/hostname")},
      {"http://a.invalid/x", "ftp://b.invalid/y", 0,
       QStringLiteral("Redirect to an unsupported address: ftp://b.invalid/y")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    EXPECT_EQ(
        refuseRedirect(QUrl(QString::fromLatin1(row.from)), QUrl(QString::fromLatin1(row.to)), row.followed),
        row.refusal);
  }
}

}  // namespace
}  // namespace glowmere::update
