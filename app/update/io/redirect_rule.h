#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace glowmere::update {

// Redirects an update download follows: at most this many in a row.
inline constexpr int kMaxUpdateRedirects = 5;

// Why the redirect from `from` to `to` is not followed after `followed` earlier ones, or nothing
// when it is: the sixth redirect, a target that is not an http or https address, and a step down
// from https to http are refused.
std::optional<QString> refuseRedirect(const QUrl& from, const QUrl& to, int followed);

}  // namespace glowmere::update
