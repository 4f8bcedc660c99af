#pragma once

#include <QString>
#include <functional>

namespace glowmere::update::testing_support {

// The text form of the update error `action` raises ("FormatException: ...", "Type error: ..."),
// or "<no error>".
QString updateErrorOf(const std::function<void()>& action);

// What updateErrorOf gives for an action that raised nothing.
inline const QString kAccepted = QStringLiteral("<no error>");
// The start of every format error's text.
inline const QString kFormat = QStringLiteral("FormatException: ");

}  // namespace glowmere::update::testing_support
